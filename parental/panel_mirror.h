// The settings panel's and the parents' page's controls show the lock's settings: each
// setting's control is the one the settings table names. The controls hold no settings of
// their own: they are filled from the lock, and a save sends what they show to it.
#pragma once

#include "lock/lock_settings.h"

#include <string>

namespace parental {

// The control that shows the setting (GBK name).
std::string control_of(lock::Setting setting);
// Fills every control but the password box, which is emptied: no stored value is ever shown.
void show_settings_on_panel(const lock::LockSettings& settings);
// What the controls show, in the settings' form (the password is not among them). A time box
// keeps its text when it is a plain number within the box's limits, else its number brought
// within them; minutes read their leading digits.
lock::LockSettings settings_on_panel();
// The "word=value" lines of every setting but the password, as a save sends them.
std::string settings_save_lines(const lock::LockSettings& settings);

} // namespace parental
