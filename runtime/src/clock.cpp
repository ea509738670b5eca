/*
 * Answers what time it is, how long the machine has run and which boot it is in, from the
 * operating system unless a test has pinned a value. The pins are optionals that share one mutex;
 * a reader returns its pin under the lock and otherwise releases the lock before it asks the os
 * layer. When just one of the local and wall clocks is pinned, the other is derived from it
 * through seconds_since_1970 and date_time_at, which undo each other and know nothing of time
 * zones.
 */
#include "runtime/clock.h"

#include "os/os.h"

#include <mutex>

namespace rt {
namespace {
std::mutex clock_mutex;
std::optional<LocalDateTime> fixed_clock;
std::optional<std::int64_t> fixed_monotonic;
std::optional<WallClock> fixed_wall;
std::optional<std::string> fixed_boot_id;

constexpr std::int64_t seconds_per_day = 86400;

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    // January and February count as the end of the year before, which puts the leap day last in
    // the counted year and lets one formula serve all month lengths.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // The shift moves day 0 from 0000-03-01 to 1970-01-01. For 1970-01-01 the year becomes 1969,
    // so era 4 and day_of_era 135080 add up to 719468, and the result is 0.
    return era * 146097 + day_of_era - 719468;
}

void civil_from_days(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    // The corrections take out leap days so that the last day of a cycle stays in its year: day
    // 146096 becomes 145999, and divided by 365 gives year 399, not 400.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
    month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
    year = static_cast<int>(year_of_era + era * 400 + (month <= 2));
}
} // namespace

int weekday_of(int year, int month, int day) {
    // Sakamoto's method.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        year -= 1;
    // Sunday is 0: 1970-01-01 sums to 2447, which leaves 4, a Thursday.
    return (year + year / 4 - year / 100 + year / 400 + offsets[(month + 11) % 12] + day) % 7;
}

LocalDateTime local_now() {
    {
        std::lock_guard lock(clock_mutex);
        // A pinned local clock wins over a pinned wall clock here; wall_clock_now prefers them the
        // other way round.
        if (fixed_clock)
            return *fixed_clock;
        if (fixed_wall)
            return date_time_at(fixed_wall->utc_seconds + fixed_wall->zone_offset_seconds);
    }
    return os::local_clock_now();
}

WallClock wall_clock_now() {
    {
        std::lock_guard lock(clock_mutex);
        if (fixed_wall)
            return *fixed_wall;
        if (fixed_clock)
            return {seconds_since_1970(*fixed_clock), 0};
    }
    return os::wall_clock_now();
}

std::int64_t monotonic_ms() {
    {
        std::lock_guard lock(clock_mutex);
        if (fixed_monotonic)
            return *fixed_monotonic;
    }
    return os::boot_clock_ms();
}

std::int64_t awake_ms() {
    {
        std::lock_guard lock(clock_mutex);
        // Shares the pin of monotonic_ms, so under a pinned clock the two readings are equal.
        if (fixed_monotonic)
            return *fixed_monotonic;
    }
    return os::awake_clock_ms();
}

std::string boot_id() {
    {
        std::lock_guard lock(clock_mutex);
        if (fixed_boot_id)
            return *fixed_boot_id;
    }
    return os::boot_id();
}

std::int64_t seconds_since_1970(const LocalDateTime& moment) {
    return days_from_civil(moment.year, moment.month, moment.day) * seconds_per_day +
           moment.hour * 3600 + moment.minute * 60 + moment.second;
}

LocalDateTime date_time_at(std::int64_t seconds) {
    // Rounds down before 1970 too, which keeps of_day within 0 to 86399: second -1 is day -1 with
    // of_day 86399, that is 23:59:59 on 1969-12-31.
    std::int64_t days = seconds >= 0 ? seconds / seconds_per_day
                                     : -((-seconds + seconds_per_day - 1) / seconds_per_day);
    const std::int64_t of_day = seconds - days * seconds_per_day;
    LocalDateTime moment;
    civil_from_days(days, moment.year, moment.month, moment.day);
    moment.hour = static_cast<int>(of_day / 3600);
    moment.minute = static_cast<int>(of_day / 60 % 60);
    moment.second = static_cast<int>(of_day % 60);
    moment.weekday = weekday_of(moment.year, moment.month, moment.day);
    return moment;
}

namespace testing {
void set_monotonic_clock(std::optional<std::int64_t> fixed_ms) {
    std::lock_guard lock(clock_mutex);
    fixed_monotonic = fixed_ms;
}

void set_wall_clock(std::optional<WallClock> fixed) {
    std::lock_guard lock(clock_mutex);
    fixed_wall = fixed;
}

void set_boot_id(std::optional<std::string> fixed) {
    std::lock_guard lock(clock_mutex);
    fixed_boot_id = std::move(fixed);
}

void set_local_clock(std::optional<LocalDateTime> fixed) {
    // The weekday is worked out from the date, whatever the caller put there.
    if (fixed)
        fixed->weekday = weekday_of(fixed->year, fixed->month, fixed->day);
    std::lock_guard lock(clock_mutex);
    fixed_clock = fixed;
}
} // namespace testing

} // namespace rt
