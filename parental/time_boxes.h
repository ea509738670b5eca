// Reading the settings panel's time boxes as numbers.
#pragma once

#include <string_view>

namespace rt {
class Window;
}

namespace parental {

// A time box's text as a number: its leading decimal digits, 0 when there are none (empty
// text included).
double time_box_number(std::string_view text);

struct TimeWindow {
    double start_hour = 0, start_minute = 0, start_second = 0;
    double end_hour = 0, end_minute = 0, end_second = 0;
};

// Reads 编辑框1 ... 编辑框6 afresh.
TimeWindow read_time_window(const rt::Window& window);
// Compared hour first, then minute, then second.
bool start_after_end(const TimeWindow& times);

} // namespace parental
