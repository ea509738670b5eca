// The local date and time, with a seam for tests.
#pragma once

#include <cstdint>
#include <optional>

namespace rt {

struct LocalDateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int weekday = 0; // 0 = Sunday ... 6 = Saturday
};

LocalDateTime local_now();

// Milliseconds on a clock that only moves forward, whatever is done to the computer's clock;
// its zero is arbitrary.
std::int64_t monotonic_ms();

// Seconds from 1970-01-01 00:00 of a date and time read as they stand (no time zone), and back.
std::int64_t seconds_since_1970(const LocalDateTime& moment);
LocalDateTime date_time_at(std::int64_t seconds_since_1970);

namespace testing {
// Fixes local_now() at this moment until cleared with std::nullopt. The weekday is derived
// from the date.
void set_local_clock(std::optional<LocalDateTime> fixed);
// Fixes monotonic_ms() at this value until cleared with std::nullopt.
void set_monotonic_clock(std::optional<std::int64_t> fixed_ms);
} // namespace testing

// Weekday (0 = Sunday) of a proleptic Gregorian date.
int weekday_of(int year, int month, int day);

} // namespace rt
