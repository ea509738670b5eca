// GBK (code page 936) texts and their conversion at the runtime's edge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

// UTF-8 to GBK. Characters GBK cannot hold become "?".
std::string utf8_to_gbk(std::string_view utf8);

// GBK to UTF-8. Byte sequences that are not GBK become U+FFFD.
std::string gbk_to_utf8(std::string_view gbk);

// GBK texts walked a character at a time: a lead byte (0x81-0xFE) and the byte after it are
// one character, so a second byte that happens to be "\" (0x5C, as in 誠 D5 5C) is no
// separator. A lone lead byte at the end counts as one character.
std::size_t character_length(std::string_view gbk, std::size_t position);
// Position of the first character that is `c` (a single-byte character), or npos.
std::size_t find_character(std::string_view gbk, char c);
// Position of the last character that is one of `characters` (single-byte ones), or npos.
std::size_t find_last_character_of(std::string_view gbk, std::string_view characters);

// Decimal text of a number, and the leading decimal number of a text ("12ab" -> 12, "x" -> 0).
std::string to_text(long long value);
long long leading_integer(std::string_view text);

namespace literals {
// The one way a Chinese literal enters the program: "儿童故事"_gbk.
inline std::string operator""_gbk(const char* utf8, std::size_t size) {
    return utf8_to_gbk(std::string_view(utf8, size));
}
} // namespace literals

} // namespace rt
