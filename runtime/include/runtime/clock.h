// The local date and time, with a seam for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rt {

struct LocalDateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int weekday = 0; // 0 = Sunday ... 6 = Saturday
};

LocalDateTime local_now();

// The computer's clock as seconds since 1970 in UTC, and how far the local zone stands ahead
// of UTC at that moment (summer time included).
struct WallClock {
    std::int64_t utc_seconds = 0;
    int zone_offset_seconds = 0;
};
WallClock wall_clock_now();

// Milliseconds on a clock that only moves forward, whatever is done to the computer's clock,
// and that goes on counting while the computer sleeps; its zero is the system's start.
std::int64_t monotonic_ms();
// Milliseconds on a clock that only moves forward and stands still while the computer sleeps:
// for how long something was in front of the child.
std::int64_t awake_ms();
// What tells this start of the system from the others (the kernel's boot id): the monotonic
// clock's readings compare only within one boot.
std::string boot_id();

// Seconds from 1970-01-01 00:00 of a date and time read as they stand (no time zone), and back.
std::int64_t seconds_since_1970(const LocalDateTime& moment);
LocalDateTime date_time_at(std::int64_t seconds_since_1970);

namespace testing {
// Fixes local_now() at this moment until cleared with std::nullopt. The weekday is derived
// from the date.
void set_local_clock(std::optional<LocalDateTime> fixed);
// Fixes monotonic_ms() and awake_ms() at this value until cleared with std::nullopt.
void set_monotonic_clock(std::optional<std::int64_t> fixed_ms);
// Fixes wall_clock_now() (and local_now(), derived from it) until cleared. A fixed local clock
// alone reads as a wall clock in a zone at UTC.
void set_wall_clock(std::optional<WallClock> fixed);
// Fixes boot_id() until cleared.
void set_boot_id(std::optional<std::string> fixed);
} // namespace testing

// Weekday (0 = Sunday) of a proleptic Gregorian date.
int weekday_of(int year, int month, int day);

} // namespace rt
