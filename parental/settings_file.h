// The parental settings file "peizi.ini" and the two operations that move settings between it
// and the settings panel, whose controls are the only live copy.
#pragma once

#include <string>

namespace parental {

// "\peizi.ini" after the program directory, rebuilt on every call.
std::string settings_file_path();
// Only the exact two bytes of "真" read as set.
bool flag_is_set(std::string_view value);

// The password the gate compares with: the stored "密码" value. A settings file that has no
// password value (a hand edit, or a file cut short by an older version of the program) keeps
// the build's default password in force rather than opening to an empty entry. Without any
// settings file there is no stored password (empty).
std::string stored_parental_password();

// Puts the stored values into the panel (all keys but the password) and empties the password
// box. Nothing is validated.
void load_parental_settings();
// Refuses a start later than the end with a message; otherwise writes every key from the
// panel (the password only when its box holds text) and hides the panel.
void save_parental_settings();

} // namespace parental
