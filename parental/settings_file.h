// The parental settings file "peizi.ini" and the two operations that move settings between it
// and the settings panel, whose controls are the only live copy.
#pragma once

#include <span>
#include <string>

namespace parental {

enum class SettingKind { Text, Flag, Password };

struct SettingKey {
    const char* section; // UTF-8
    const char* key;     // UTF-8
    const char* control; // UTF-8 name of the panel control holding the live value
    SettingKind kind;
};

// The 31 keys in the order a save writes them.
std::span<const SettingKey> setting_keys();

// "\peizi.ini" after the program directory, rebuilt on every call.
std::string settings_file_path();
// Only the exact two bytes of "真" read as set.
bool flag_is_set(std::string_view value);

// Puts the stored values into the panel (all keys but the password) and empties the password
// box. Nothing is validated.
void load_parental_settings();
// Refuses a start later than the end with a message; otherwise writes every key from the
// panel (the password only when its box holds text) and hides the panel.
void save_parental_settings();

} // namespace parental
