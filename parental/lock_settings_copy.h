// The program's copy of the lock's settings, as the lock last said them: what the category
// buttons and the search show as closed, what the panel shows, and the program's own options
// (reading the categories aloud, a single click that plays). No rule reads it: the lock
// decides by its own.
#pragma once

#include "lock/lock_settings.h"

namespace parental {

// The copy; a fresh install's settings until the lock first answered.
const lock::LockSettings& lock_settings();
// Whether the build's default password still holds, as the lock last said.
bool lock_keeps_default_password();
// Asks the lock for its settings; false when it did not answer (the copy stays as it was).
// A change calls the action handed in (the category buttons show what is closed).
bool refresh_lock_settings();
// Back to a fresh install's (a new program's start, and tests).
void forget_lock_settings();
using SettingsChangedAction = void (*)();
void set_settings_changed_action(SettingsChangedAction action);

// Whether the parent restricts categories (one closed, or one with daily minutes).
bool categories_restricted();
bool category_open(int category);

} // namespace parental
