#include "password_backoff.h"

#include <algorithm>
#include <charconv>

namespace lock {

std::optional<std::int64_t> wait_left(const WrongTries& tries, std::int64_t now) {
    if (tries.in_a_row < free_wrong_tries)
        return std::nullopt;
    const std::int64_t left = tries.wait_until - now;
    if (left > longest_wait_seconds)
        return longest_wait_seconds;
    return left > 0 ? std::optional<std::int64_t>(left) : std::nullopt;
}

WrongTries after_wrong_try(WrongTries tries, std::int64_t now) {
    tries.in_a_row = std::min(tries.in_a_row + 1, 1000);
    if (tries.in_a_row >= free_wrong_tries) {
        const int doublings = std::min(tries.in_a_row - free_wrong_tries, 10);
        tries.wait_until = now + std::min(first_wait_seconds << doublings, longest_wait_seconds);
    }
    return tries;
}

std::string tries_text(const WrongTries& tries) {
    return std::to_string(tries.in_a_row) + "," + std::to_string(tries.wait_until);
}

WrongTries tries_from_text(std::string_view text) {
    WrongTries tries;
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return tries;
    std::from_chars(text.data(), text.data() + comma, tries.in_a_row);
    std::from_chars(text.data() + comma + 1, text.data() + text.size(), tries.wait_until);
    tries.in_a_row = std::clamp(tries.in_a_row, 0, 1000);
    return tries;
}

} // namespace lock
