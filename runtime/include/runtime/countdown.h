// A small clock over the stage that counts the last minutes of play down (minutes:seconds), so
// that a child can see how long is left. It counts by itself each second between the calls that
// set it, takes no click or key, and stays until hidden or it reaches zero.
#pragma once

#include "runtime/control.h"

#include <string>

namespace rt {

// Shows the countdown near the top right corner of `area` from `seconds_left`, or sets a showing
// one to it.
void show_countdown(Control area, long long seconds_left);
void hide_countdown();
bool countdown_shown();
// What it reads now ("4:59"); empty when none shows.
std::string countdown_text();

namespace testing {
// Whether the countdown stands over any part of the control, or of the notice showing.
bool countdown_covers(Control control);
bool countdown_covers_notice();
} // namespace testing

} // namespace rt
