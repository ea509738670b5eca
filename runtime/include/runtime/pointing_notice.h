// A word that stays over a corner of one control (the stage) and points with an arrow at
// another (a button), until the program takes it away: for a step a person should take first.
// It takes no click or key, and follows the window when it moves.
#pragma once

#include "runtime/control.h"

#include <string>
#include <string_view>

namespace rt {

// Shows `text` (GBK) over the top right of `area`, pointing at `target`, in place of one shown.
void show_pointing_notice(Control area, Control target, std::string_view text);
void hide_pointing_notice();
bool pointing_notice_shown();
std::string pointing_notice_text(); // GBK; empty when none shows

namespace testing {
// Places the word now, as it follows its area, and says whether it stands on the screen.
bool pointing_notice_on_screen();
} // namespace testing

} // namespace rt
