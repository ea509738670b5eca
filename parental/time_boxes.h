// Reading the settings panel's time boxes as numbers.
#pragma once

#include <string_view>

namespace rt {
class Window;
}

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

// Reads 编辑框1 ... 编辑框6 afresh.
TimeWindow read_time_window(const rt::Window& window);
// Whole seconds of a time of day, formed in floating point and truncated toward zero.
long long seconds_of_day(double hour, double minute, double second);
// Compared hour first, then minute, then second.
bool start_after_end(const TimeWindow& times);

} // namespace parental
