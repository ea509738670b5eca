// The settings panel and the guard: the panel shows what the guard keeps, and a save goes to
// the guard, key by key, inside the session the password opened.
#pragma once

#include <string>

namespace parental {

// The first guarded start hands the guard the settings file's values (the guard takes them
// only while it has none), then the panel takes the guard's. False when the guard did not
// answer.
bool take_settings_from_guard();
// Whether the guard, when last asked, still kept the build's default password.
bool guard_keeps_default_password();
// Sends the panel's values (and a new password typed in it) to the guard; the words of the
// refusal, or empty when the guard took them all.
std::string send_settings_to_guard();

} // namespace parental
