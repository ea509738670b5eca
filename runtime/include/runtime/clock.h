// The local date and time, with a seam for tests.
#pragma once

#include <optional>

namespace rt {

struct LocalDateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int weekday = 0; // 0 = Sunday ... 6 = Saturday
};

LocalDateTime local_now();

namespace testing {
// Fixes local_now() at this moment until cleared with std::nullopt. The weekday is derived
// from the date.
void set_local_clock(std::optional<LocalDateTime> fixed);
} // namespace testing

// Weekday (0 = Sunday) of a proleptic Gregorian date.
int weekday_of(int year, int month, int day);

} // namespace rt
