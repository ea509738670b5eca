// Wrong parental passwords in a row: after five the lock waits 30 seconds before it checks
// another, doubling with each further wrong try up to 15 minutes. The lock's store keeps the
// run across restarts; this is its arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lock {

inline constexpr int free_wrong_tries = 5;
inline constexpr std::int64_t first_wait_seconds = 30;
inline constexpr std::int64_t longest_wait_seconds = 15 * 60;

struct WrongTries {
    int in_a_row = 0;
    std::int64_t wait_until = 0; // local seconds since 1970, by the lock's time
    bool operator==(const WrongTries&) const = default;
};

// Seconds still to wait before a password is checked again; none when it need not. A wait
// far longer than any the lock sets was written by hand: the longest holds.
std::optional<std::int64_t> wait_left(const WrongTries& tries, std::int64_t now);
// The run after one more wrong try at `now`.
WrongTries after_wrong_try(WrongTries tries, std::int64_t now);

// "tries in a row,wait until", as the stores keep it.
std::string tries_text(const WrongTries& tries);
WrongTries tries_from_text(std::string_view text);

} // namespace lock
