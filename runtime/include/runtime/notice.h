// A friendly notice over what plays: a rounded card drawn by the toolkit that floats above a
// control (the stage) and above the borderless player windows standing over it, takes no
// click or key from the child, and goes by itself.
#pragma once

#include "runtime/control.h"

#include <string>
#include <string_view>

namespace rt {

// Shows `text` (GBK) over the top of `area` for `seconds` (0: until hidden), replacing a notice
// already showing.
void show_notice(Control area, std::string_view text, int seconds);
void hide_notice();
bool notice_shown();
std::string notice_text(); // GBK; empty when none shows

} // namespace rt
