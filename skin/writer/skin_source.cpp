/*
 * Turns the text of a skin into the bytes of a resource in two steps. The parser walks the text
 * line by line, carrying the section, and for rules the target and selector, from each header to
 * the values below it, and stops at the first bad line with a numbered message. The writer then
 * lays out colour and rule records while gathering their texts in one string area, and puts a
 * header in front. The checksum is filled in last, because it covers header fields as well as
 * records and texts.
 */
#include "skin_source.h"

#include "runtime/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

namespace skin {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "#rrggbb", optionally followed by "fixed".
bool parse_colour(std::string_view name, std::string_view text, SkinColour& colour) {
    colour.name = std::string(name);
    colour.fixed = false;
    // Whatever follows the seventh character must trim to "fixed"; it is then cut off, so the
    // check below sees just the colour.
    if (text.size() > 7) {
        if (trimmed(text.substr(7)) != "fixed")
            return false;
        colour.fixed = true;
        text = text.substr(0, 7);
    }
    if (text.size() != 7 || text[0] != '#')
        return false;
    std::uint8_t* channels[3] = {&colour.red, &colour.green, &colour.blue};
    for (int i = 0; i < 3; ++i) {
        const char* begin = text.data() + 1 + 2 * i;
        // from_chars succeeds on a partial number, so the end is compared too: "1g" would
        // otherwise pass as 1.
        auto [end, failure] = std::from_chars(begin, begin + 2, *channels[i], 16);
        if (failure != std::errc() || end != begin + 2)
            return false;
    }
    return true;
}

// Overwrites bytes in place, low byte first. The vector must already reach past them, as nothing
// here makes it grow.
void put_u16(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<unsigned char>(value);
    out[at + 1] = static_cast<unsigned char>(value >> 8);
}
void put_u32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value) {
    put_u16(out, at, value & 0xFFFF);
    put_u16(out, at + 2, value >> 16);
}

// The string area, each distinct text once.
class StringArea {
  public:
    // The current size is offered as the offset, which is where a new text will start; a known
    // text keeps its old one. After "ab" at 0, with its zero byte, the next new text gets 3, and
    // "ab" again gives 0.
    std::uint32_t offset_of(const std::string& text) {
        auto [at, inserted] = offsets_.try_emplace(text, static_cast<std::uint32_t>(bytes_.size()));
        if (inserted)
            bytes_.insert(bytes_.end(), text.c_str(), text.c_str() + text.size() + 1);
        return at->second;
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

  private:
    std::map<std::string, std::uint32_t> offsets_;
    std::vector<unsigned char> bytes_;
};

} // namespace

std::optional<SkinSource> parse_skin_source(std::string_view utf8_text, std::string& error) {
    enum class Section { None, Colours, Lock, Rules } section = Section::None;
    SkinSource skin;
    she_target target = SHE_TARGET_KIND;
    std::string selector;
    int line_number = 0;
    // Reads line_number when called, so the message names the line being parsed. The nullopt
    // converts to the function's empty result.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(line_number) + ": " + why;
        return std::nullopt;
    };
    while (!utf8_text.empty()) {
        // Without a newline find gives npos, which min turns into the rest of the text. The second
        // min, below, keeps the removal from running past the end.
        const auto end = std::min(utf8_text.find('\n'), utf8_text.size());
        const std::string_view line = trimmed(utf8_text.substr(0, end));
        utf8_text.remove_prefix(std::min(end + 1, utf8_text.size()));
        ++line_number;
        // A colour line begins with its name, so its "#rrggbb" is not mistaken for a comment.
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // A lone "[" fails here as well, so the line has at least two characters when two are
            // subtracted below.
            if (line.back() != ']')
                return fail("a section needs a closing ]");
            // Trimming comes before the prefix tests, so "[kind ]" shrinks to "kind" and is
            // refused as unknown instead of giving an empty selector.
            const std::string_view header = trimmed(line.substr(1, line.size() - 2));
            if (header == "colours") {
                section = Section::Colours;
            } else if (header == "lock") {
                section = Section::Lock;
            } else if (header.starts_with("kind ")) {
                section = Section::Rules;
                target = SHE_TARGET_KIND;
                selector = std::string(trimmed(header.substr(5)));
            } else if (header.starts_with("control ")) {
                section = Section::Rules;
                target = SHE_TARGET_CONTROL;
                // Control names alone are converted to GBK; kinds, properties and values keep the
                // bytes of the source.
                selector = rt::utf8_to_gbk(trimmed(header.substr(8)));
            } else {
                return fail("unknown section");
            }
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail("expected name = value");
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        switch (section) {
        case Section::None:
            return fail("a value before any section");
        case Section::Colours: {
            SkinColour colour;
            if (!parse_colour(key, value, colour))
                return fail("a colour is #rrggbb, optionally followed by fixed");
            skin.colours.push_back(colour);
            break;
        }
        case Section::Lock:
            if (key != "password")
                return fail("the lock holds only a password");
            // A later password replaces an earlier one, and an empty one leaves the resource open.
            skin.password = std::string(value);
            break;
        case Section::Rules:
            // Each rule takes its own copy of the selector, so the next header can change it
            // freely. Colour names inside the value are not looked up here.
            skin.rules.push_back({target, selector, std::string(key), std::string(value)});
            break;
        }
    }
    return skin;
}

std::vector<unsigned char> write_she(const SkinSource& skin) {
    StringArea strings;
    // Sized once and zero-filled, so the three bytes after a rule's target stay zero, as she_open
    // demands.
    std::vector<unsigned char> tables(skin.colours.size() * SHE_COLOUR_RECORD_SIZE +
                                      skin.rules.size() * SHE_RULE_RECORD_SIZE);
    // Runs on through both tables: after two colours the first rule starts at 16.
    std::size_t at = 0;
    for (const SkinColour& colour : skin.colours) {
        put_u32(tables, at, strings.offset_of(colour.name));
        tables[at + 4] = colour.red;
        tables[at + 5] = colour.green;
        tables[at + 6] = colour.blue;
        tables[at + 7] = colour.fixed ? SHE_COLOUR_FIXED : 0;
        at += SHE_COLOUR_RECORD_SIZE;
    }
    for (const SkinRule& rule : skin.rules) {
        tables[at] = static_cast<unsigned char>(rule.target);
        put_u32(tables, at + 4, strings.offset_of(rule.selector));
        put_u32(tables, at + 8, strings.offset_of(rule.property));
        put_u32(tables, at + 12, strings.offset_of(rule.value));
        at += SHE_RULE_RECORD_SIZE;
    }

    const std::vector<unsigned char>& texts = strings.bytes();
    // Zero-filled as well, which leaves the reserved field at 28 at the 0 the reader expects.
    std::vector<unsigned char> out(SHE_HEADER_SIZE + tables.size() + texts.size());
    std::memcpy(out.data(), SHE_MAGIC, 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!tables.empty())
        std::memcpy(out.data() + SHE_HEADER_SIZE, tables.data(), tables.size());
    if (!texts.empty())
        std::memcpy(out.data() + SHE_HEADER_SIZE + tables.size(), texts.data(), texts.size());
    put_u16(out, 4, SHE_VERSION);
    put_u16(out, 6, SHE_HEADER_SIZE);
    put_u32(out, 8, static_cast<std::uint32_t>(out.size()));
    put_u32(out, 16, skin.password.empty() ? 0 : she_password_tag(skin.password.c_str()));
    put_u16(out, 20, static_cast<std::uint32_t>(skin.colours.size()));
    put_u16(out, 22, static_cast<std::uint32_t>(skin.rules.size()));
    put_u32(out, 24, static_cast<std::uint32_t>(strings.bytes().size()));
    // Must follow every write from offset 16 on, or the reader's sum would differ.
    put_u32(out, 12, she_checksum(out.data() + 16, out.size() - 16));
    return out;
}

} // namespace skin
