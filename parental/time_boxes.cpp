#include "time_boxes.h"

#include "runtime/text.h"
#include "runtime/window.h"

#include <string>

namespace parental {

double time_box_number(std::string_view text) {
    double value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value >= largest_time_box_number)
            return largest_time_box_number;
    }
    return value;
}

TimeWindow read_time_window(const rt::Window& window) {
    auto box = [&](int number) {
        return time_box_number(
            window.control(rt::utf8_to_gbk("编辑框") + std::to_string(number)).text());
    };
    return TimeWindow{box(1), box(2), box(3), box(4), box(5), box(6)};
}

bool start_after_end(const TimeWindow& t) {
    if (t.start_hour != t.end_hour)
        return t.start_hour > t.end_hour;
    if (t.start_minute != t.end_minute)
        return t.start_minute > t.end_minute;
    return t.start_second > t.end_second;
}

long long seconds_of_day(double hour, double minute, double second) {
    return static_cast<long long>(hour * 3600 + minute * 60 + second);
}

} // namespace parental
