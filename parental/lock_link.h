// The program's one way to the lock. Where the parents' guard is installed (its marker is
// there, its socket answers, or the program runs in a user namespace of its own, where a
// hidden marker proves nothing) the lock is the guard's, over its socket; elsewhere it is the
// lock's core in this process, over the program's own "peizi.ini" and "播放记录.db". Both
// speak the same protocol: a request line, a reply line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parental {

// Whether the lock is the guard's.
bool lock_is_guard();
// One request (the connection greeted first); none when the lock does not answer (a guard
// that is not running). The connection is kept: what plays, and the parent's session, are
// the connection's.
std::optional<std::string> ask_lock(std::string_view request);
// Whether the lock answered the last request.
bool lock_answering();
// The second's work of the lock in this process (what plays counted, the time kept); nothing
// for the guard's, which counts by itself.
void lock_tick();
// The program's end: what plays ends and the lock keeps the time it saw.
void close_lock();

namespace testing {
// Points the program at another marker and socket of the guard (none: the build's).
void set_guard_paths(std::optional<std::string> marker, std::optional<std::string> socket);
} // namespace testing

} // namespace parental
