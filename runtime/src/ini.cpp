/*
 * Reads and writes "key=value" lines under "[section]" headers. Both directions load the whole
 * file and split it into lines; a read returns the first match, while a write changes or adds
 * lines and replaces the file as a whole. Lines it does not touch keep their text and order, so
 * comments and blank lines survive a write. Section and key names must match exactly, including
 * case.
 */
#include "runtime/ini.h"

#include "runtime/files.h"

#include <vector>

namespace rt {
namespace {

// Accepts both kinds of line end: "a\r\nb\n" gives "a" and "b". A final line break adds no empty
// line, but blank lines in between are kept.
std::vector<std::string> split_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        size_t stop = end;
        // The test against start keeps an empty line from looking back into the line before it.
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.emplace_back(bytes, start, stop - start);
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
    // Blanks around the brackets are ignored and so is anything after the closing one, but the
    // name itself is taken as written: "  [main] x" gives "main", and "[ main ]" gives " main ".
    line = trim_blanks(line);
    if (line.size() < 2 || line.front() != '[')
        return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = line.substr(1, close - 1);
    return true;
}

// The key of a "key=value" line and where its value starts.
bool key_of(std::string_view line, std::string_view& key, size_t& value_start) {
    // Split at the first equals sign, so a value may contain more of them: "a = b=c" has the key
    // "a" and the value " b=c". Only the key is trimmed.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = trim_blanks(line.substr(0, equals));
    value_start = equals + 1;
    return true;
}

} // namespace

std::string ini_read(std::string_view path, std::string_view section, std::string_view key) {
    // A missing key and an empty value look the same here; ini_find tells them apart.
    return ini_find(path, section, key).value_or("");
}

std::optional<std::string> ini_find(std::string_view path, std::string_view section,
                                    std::string_view key) {
    std::string bytes = read_file(path);
    bool in_section = false;
    for (const std::string& line : split_lines(bytes)) {
        std::string_view name;
        if (section_of(line, name)) {
            // A header with the same name further down switches the search on again, so a repeated
            // section is read in all its parts.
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

namespace {

// Where a write puts its line: the index of the key's line to replace, or the index to
// insert at (after the section's last non-blank line), or neither when the section is missing.
struct WritePlace {
    size_t replace = std::string::npos;
    size_t insert = std::string::npos;
};

// Looks only at the first section of that name. For a new key in "[a]", "x=1", "", "[b]", the
// insert index goes from 1 to 2, the blank line leaves it there, and "[b]" ends the search. The
// new line lands right after "x=1", and the blank line still separates the sections.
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

} // namespace

namespace {

void set_in_lines(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                  std::string_view value) {
    std::string new_line = std::string(key) + "=" + std::string(value);
    WritePlace place = find_write_place(lines, section, key);
    if (place.replace != std::string::npos) {
        lines[place.replace] = new_line;
    } else if (place.insert != std::string::npos) {
        // The index may equal the number of lines, when the section is the last one; inserting
        // there appends.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.insert), new_line);
    } else {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(new_line);
    }
}

// Every line ends in CRLF, the last one included, whatever line ends the file had before.
bool write_lines(std::string_view path, const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return write_file(path, out);
}

} // namespace

bool ini_write(std::string_view path, std::string_view section, std::string_view key,
               std::string_view value) {
    // A missing file reads as empty, so the written text then starts with the new section.
    std::vector<std::string> lines = split_lines(read_file(path));
    set_in_lines(lines, section, key, value);
    return write_lines(path, lines);
}

// All entries go into one read and one write of the file. They are applied in order, so a later
// entry for the same key wins, and an entry can use a section that an earlier one added.
bool ini_write_all(std::string_view path, const std::vector<IniEntry>& entries) {
    std::vector<std::string> lines = split_lines(read_file(path));
    for (const IniEntry& entry : entries)
        set_in_lines(lines, entry.section, entry.key, entry.value);
    return write_lines(path, lines);
}

} // namespace rt
