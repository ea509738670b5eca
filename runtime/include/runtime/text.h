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
