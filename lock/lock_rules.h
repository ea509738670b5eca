// The lock's rules as plain arithmetic over values: the time window, the weekdays, the days.
// Free of widgets and clocks: the lock's core hands them its settings and its time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lock {

inline constexpr std::int64_t seconds_per_day = 86400;

// A local date and time (weekday 0 = Sunday).
struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int weekday = 0;
};
// The local date and time of local seconds since 1970, and the midnight that starts its day.
DateTime date_time_at(std::int64_t local_seconds);
std::int64_t day_start_of(std::int64_t local_seconds);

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
bool play_allowed_at(const PlayTimeSettings& settings, const DateTime& now);

// Seconds from `now` until play must end, while it is allowed; none when play goes on past
// midnight into another allowed day without an end.
std::optional<long long> seconds_until_end(const PlayTimeSettings& settings, const DateTime& now);

// Whether a refusal for the window can be opened by more minutes today: the window has ended
// today (not yet begun, or a weekday left unticked, it cannot) and it ends before midnight.
bool window_ended_today(const PlayTimeSettings& settings, const DateTime& now);

// Minutes the window is open on the day of `date`: none on an unticked weekday or when its
// start is after its end.
long long open_minutes_on(const PlayTimeSettings& settings, const DateTime& date);

} // namespace lock
