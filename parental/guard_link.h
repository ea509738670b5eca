// The program's link to the parents' guard, when one is installed: the guard (a system service
// of its own user) then decides everything the lock decides, and nothing in the program's own
// folder loosens the lock. Without the install's marker the program decides by itself.
#pragma once

#include "guard_words.h"

#include <optional>
#include <string>
#include <string_view>

namespace parental {

// Whether the install's marker says a guard is there.
bool guard_installed();
// Asks the guard one request (greeting it first on a new connection); none when it does not
// answer. The connection is kept, so that an unlocked session lasts while the panel is open.
std::optional<std::string> ask_guard(std::string_view request);
// Whether the guard answered the last request.
bool guard_answering();
// Closes the connection (its session ends with it).
void disconnect_guard();

namespace testing {
// Points the program at another marker and socket (none: the build's).
void set_guard_paths(std::optional<std::string> marker, std::optional<std::string> socket);
} // namespace testing

} // namespace parental
