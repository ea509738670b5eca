/*
 * Turns GBK text into key-scrambled decimal numbers and back, and splits and builds the delimited
 * texts used around it. Both directions move to the next key once per character, not per byte, so
 * they must agree on where a character begins. Key lists are cut with split_text, so an empty list
 * text yields no keys. Separators are converted to GBK so that they match reply bytes directly.
 */
#include "gateway_codec.h"

#include "runtime/text.h"

#include <charconv>

namespace net {

std::vector<int> parse_scrambler_keys(std::string_view key_list) {
    std::vector<int> keys;
    for (const std::string& part : split_text(key_list, ","))
        keys.push_back(static_cast<int>(rt::leading_integer(part)));
    return keys;
}

std::string scramble_text(std::string_view gbk, const std::vector<int>& keys) {
    std::string out;
    // Without keys the modulo below would divide by zero.
    if (keys.empty())
        return out;
    size_t character = 0;
    for (size_t i = 0; i < gbk.size(); ++character) {
        auto lead = static_cast<unsigned char>(gbk[i]);
        int code = lead;
        // Bytes B0 A1 give 176 * 256 + 161 - 65536 = -20319. A lead byte with nothing after it is
        // coded as a single byte.
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < gbk.size()) {
            code = lead * 256 + static_cast<unsigned char>(gbk[i + 1]) - 65536;
            i += 2;
        } else {
            i += 1;
        }
        // With key 23, the letter "A" (65) becomes "86A" and -20319 becomes "-20298A".
        out += std::to_string(code ^ keys[character % keys.size()]);
        out += 'A';
    }
    return out;
}

std::optional<std::string> unscramble_text(std::string_view scrambled,
                                           const std::vector<int>& keys) {
    std::string out;
    if (keys.empty())
        return scrambled.empty() ? std::optional<std::string>(out) : std::nullopt;
    size_t character = 0;
    size_t at = 0;
    while (at < scrambled.size()) {
        size_t end = scrambled.find('A', at);
        // Refuses a number that is empty, unterminated or longer than seven characters.
        if (end == std::string_view::npos || end == at || end - at > 7)
            return std::nullopt;
        int value = 0;
        auto [ptr, ec] = std::from_chars(scrambled.data() + at, scrambled.data() + end, value);
        // from_chars stops at the first character it cannot use, so "12x" is caught by the pointer
        // check.
        if (ec != std::errc() || ptr != scrambled.data() + end)
            return std::nullopt;
        int code = value ^ keys[character % keys.size()];
        if (code >= 0 && code <= 0xFF) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0 && code >= -32768) {
            // Undoes the signed form: -20319 + 65536 = 45217, or 0xB0A1, whose high byte is the
            // lead.
            int pair = code + 65536;
            int lead = pair >> 8;
            if (lead < 0x81 || lead > 0xFE)
                return std::nullopt;
            out.push_back(static_cast<char>(lead));
            out.push_back(static_cast<char>(pair & 0xFF));
        } else {
            return std::nullopt;
        }
        ++character;
        at = end + 1;
    }
    return out;
}

std::vector<std::string> split_text(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    // An empty separator would be found at the same place forever, as start would never advance.
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    while (true) {
        size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            // The remainder is kept even when empty: "a,b," gives "a", "b" and "".
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

std::string element_separator() {
    return rt::utf8_to_gbk("々☆");
}
std::string column_separator() {
    return rt::utf8_to_gbk("々");
}
std::string prefix_marker() {
    return rt::utf8_to_gbk("☆々☆");
}

std::string statement_prefix(int hour, int minute, int second) {
    return std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second) +
           prefix_marker();
}

} // namespace net
