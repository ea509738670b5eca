#include "runtime/text.h"

#include <charconv>

namespace rt {

std::string to_text(long long value) {
    return std::to_string(value);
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
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc())
        return 0;
    (void)ptr;
    return value;
}

} // namespace rt
