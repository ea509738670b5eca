#include "runtime/clock.h"

#include "os/os.h"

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
    return os::local_clock_now();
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
