/*
 * Searches GBK text by whole characters and converts between integers and text, so that the second
 * byte of a character is never mistaken for ASCII.
 */
#include "runtime/text.h"

#include <charconv>

namespace rt {

std::string to_text(long long value) {
    return std::to_string(value);
}

std::size_t character_length(std::string_view gbk, std::size_t position) {
    // The position must lie inside the text.
    const auto byte = static_cast<unsigned char>(gbk[position]);
    // A lead byte at the very end counts as one, so stepping never passes the end.
    return byte >= 0x81 && byte <= 0xFE && position + 1 < gbk.size() ? 2 : 1;
}

std::size_t find_character(std::string_view gbk, char c) {
    for (std::size_t i = 0; i < gbk.size(); i += character_length(gbk, i))
        if (gbk[i] == c)
            return i;
    return std::string_view::npos;
}

std::size_t find_last_character_of(std::string_view gbk, std::string_view characters) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < gbk.size(); i += character_length(gbk, i))
        if (characters.find(gbk[i]) != std::string_view::npos)
            found = i;
    return found;
}

long long leading_integer(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long long value = 0;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    // Stops at the first non-digit: " +42abc" gives 42. No digits or an overflow gives 0.
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc())
        return 0;
    (void)ptr;
    return value;
}

} // namespace rt
