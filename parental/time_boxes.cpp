/*
 * Turns the text of six numbered edit boxes into a TimeWindow through time_box_number, in box
 * order, keeping no state.
 */
#include "time_boxes.h"

#include "runtime/text.h"
#include "runtime/window.h"

#include <string>

namespace parental {

TimeWindow read_time_window(const rt::Window& window) {
    auto box = [&](int number) {
        return time_box_number(
            window.control(rt::utf8_to_gbk("编辑框") + std::to_string(number)).text());
    };
    return TimeWindow{box(1), box(2), box(3), box(4), box(5), box(6)};
}

} // namespace parental
