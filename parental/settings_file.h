// The parental settings and the settings panel: the panel shows the lock's settings (the lock
// in this process keeps them in "peizi.ini" beside the program, the guard in its own folder),
// and its save sends what it shows to the lock.
#pragma once

#include <string>
#include <string_view>

namespace parental {

// "\peizi.ini" after the program directory, rebuilt on every call.
std::string settings_file_path();

// Puts the lock's settings into the panel's controls (and the page's daily minutes) and
// empties the password box.
void load_parental_settings();
// The panel's save, inside the session its password opened: refuses a start later than the
// end with a message; otherwise hands a new password typed in the box and every setting the
// controls show to the lock, and hides the panel. The words of a refusal are shown; false when
// nothing was saved.
bool save_parental_settings();

} // namespace parental
