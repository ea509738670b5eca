// The parent's hand on the program's lock, for tests of the whole program: the settings the
// panel's controls show saved as the panel saves them, in a session of the parent's.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The parent's own password in the tests.
inline const char* const parent_password = "246810";

// Saves what the panel's controls show to the lock, in one session opened with the password
// that holds (the build's default, or the parent's own), and shows the lock's settings on the
// panel again. Where the default still holds and the controls restrict play, the parent's own
// password is set with them, as the panel asks the parent to.
void save_panel_to_lock();

// The lock's record as rows, oldest first ("name|seconds|category|outcome"), read in a
// session of the parent's.
struct LockRow {
    std::string name; // UTF-8
    long long seconds = 0;
    int category = 0;
    int outcome = 0;
    long long start = 0;
};

std::vector<LockRow> lock_rows();
// Today's seconds of a category, as the lock counts them.
long long lock_seconds_today(int category);
// What the program's account may still play of a category today by its budget and the day's
// limit (below 0: over them), asked in a session of the parent's; none for no limit.
std::optional<long long> lock_seconds_left(int category);

} // namespace testsupport
