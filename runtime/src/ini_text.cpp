#include "runtime/ini_text.h"

namespace rt {
namespace {

std::vector<std::string> split_lines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.emplace_back(bytes.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The section name of a "[name]" line, or nothing.
bool section_of(std::string_view line, std::string_view& name) {
    line = trim_blanks(line);
    if (line.size() < 2 || line.front() != '[')
        return false;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = line.substr(1, close - 1);
    return true;
}

// The key of a "key=value" line and where its value starts.
bool key_of(std::string_view line, std::string_view& key, size_t& value_start) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = trim_blanks(line.substr(0, equals));
    value_start = equals + 1;
    return true;
}

// Where a change puts its line: the index of the key's line to replace, or the index to
// insert at (after the section's last non-blank line), or neither when the section is missing.
struct WritePlace {
    size_t replace = std::string::npos;
    size_t insert = std::string::npos;
};

WritePlace find_write_place(const std::vector<std::string>& lines, std::string_view section,
                            std::string_view key) {
    WritePlace place;
    bool in_section = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (section_of(lines[i], name)) {
            if (in_section)
                break;
            in_section = name == section;
            if (in_section)
                place.insert = i + 1;
            continue;
        }
        if (!in_section)
            continue;
        std::string_view line_key;
        size_t value_start = 0;
        if (key_of(lines[i], line_key, value_start) && line_key == key) {
            place.replace = i;
            return place;
        }
        if (!trim_blanks(lines[i]).empty())
            place.insert = i + 1;
    }
    return place;
}

void set_in_lines(std::vector<std::string>& lines, const IniEntry& entry) {
    std::string new_line = entry.key + "=" + entry.value;
    const WritePlace place = find_write_place(lines, entry.section, entry.key);
    if (place.replace != std::string::npos) {
        lines[place.replace] = std::move(new_line);
    } else if (place.insert != std::string::npos) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.insert),
                     std::move(new_line));
    } else {
        lines.push_back("[" + entry.section + "]");
        lines.push_back(std::move(new_line));
    }
}

} // namespace

std::optional<std::string> ini_find_in(std::string_view text, std::string_view section,
                                       std::string_view key) {
    bool in_section = false;
    for (const std::string& line : split_lines(text)) {
        std::string_view name;
        if (section_of(line, name)) {
            in_section = name == section;
            continue;
        }
        std::string_view line_key;
        size_t value_start = 0;
        if (in_section && key_of(line, line_key, value_start) && line_key == key)
            return line.substr(value_start);
    }
    return std::nullopt;
}

std::string ini_set_in(std::string_view text, const std::vector<IniEntry>& entries) {
    std::vector<std::string> lines = split_lines(text);
    for (const IniEntry& entry : entries)
        set_in_lines(lines, entry);
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

} // namespace rt
