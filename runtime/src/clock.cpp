#include "runtime/clock.h"

#include <ctime>
#include <mutex>

namespace rt {
namespace {
std::mutex clock_mutex;
std::optional<LocalDateTime> fixed_clock;
} // namespace

int weekday_of(int year, int month, int day) {
    // Sakamoto's method.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offsets[(month + 11) % 12] + day) % 7;
}

LocalDateTime local_now() {
    {
        std::lock_guard lock(clock_mutex);
        if (fixed_clock)
            return *fixed_clock;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    LocalDateTime result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.weekday = local.tm_wday;
    return result;
}

namespace testing {
void set_local_clock(std::optional<LocalDateTime> fixed) {
    if (fixed)
        fixed->weekday = weekday_of(fixed->year, fixed->month, fixed->day);
    std::lock_guard lock(clock_mutex);
    fixed_clock = fixed;
}
} // namespace testing

} // namespace rt
