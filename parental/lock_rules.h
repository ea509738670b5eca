// The lock's rules as plain values, free of widgets and clocks: the program takes them from the
// settings panel and its play clock, the guard from its own settings and the system's clock.
#pragma once

#include "runtime/clock.h"

#include <array>
#include <optional>
#include <string_view>

namespace parental {

// Where a time box's number stops growing: far past any real hour, yet small enough that
// hours of it in seconds stay a whole number a long long holds, so a hand-edited file of
// endless digits can never wrap a time round to a negative one.
inline constexpr double largest_time_box_number = 1e9;

// A time box's text as a number: its leading decimal digits, 0 when there are none (empty
// text included), at most largest_time_box_number.
double time_box_number(std::string_view text);

struct TimeWindow {
    double start_hour = 0, start_minute = 0, start_second = 0;
    double end_hour = 0, end_minute = 0, end_second = 0;
};

// Whole seconds of a time of day, formed in floating point and truncated toward zero.
long long seconds_of_day(double hour, double minute, double second);
// Compared hour first, then minute, then second.
bool start_after_end(const TimeWindow& times);

struct PlayTimeSettings {
    TimeWindow times;
    std::array<bool, 7> allowed_weekdays{}; // index 0 = Sunday ... 6 = Saturday
};

// Start <= now <= end (whole seconds of the day, both bounds included) on an allowed weekday.
bool play_allowed_at(const PlayTimeSettings& settings, const rt::LocalDateTime& now);

// Seconds from `now` until play must end, while it is allowed; none when play goes on past
// midnight into another allowed day without an end.
std::optional<long long> seconds_until_end(const PlayTimeSettings& settings,
                                           const rt::LocalDateTime& now);

} // namespace parental
