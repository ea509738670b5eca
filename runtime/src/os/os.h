// The few operating-system calls the portable parts of the runtime need. One file per
// system implements them (os_linux.cpp), chosen by the build.
#pragma once

#include "runtime/clock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rt::os {

// The running executable's native path; empty when it cannot be told.
std::string executable_path();
// The size of a regular file at this native path, or -1 when there is none.
std::int64_t regular_file_size(const std::string& native_path);
bool remove_file(const std::string& native_path);
// Gives the file these bytes as one step: they go to a temporary file in the same folder,
// reach the disk, and that file is renamed over the old one. A crash leaves the old file or
// the new one, never a part of either. False when the file could not be replaced.
bool replace_file(const std::string& native_path, std::string_view bytes);
bool running_as_root();
// A new folder in `parent` (native, ending in "/") named `prefix` and a unique tail, that only
// this user may enter; its native path, or empty.
std::string make_private_directory(const std::string& parent, const std::string& prefix);
// The wall clock as local date and time (weekday 0 = Sunday).
LocalDateTime local_clock_now();
// The wall clock in UTC with the local zone's offset.
WallClock wall_clock_now();
// Milliseconds since the system started, sleep included.
std::int64_t boot_clock_ms();
// Milliseconds since the system started, sleep left out.
std::int64_t awake_clock_ms();
// The kernel's id of this boot; empty when it cannot be read.
std::string boot_id();
// Kills every process descended from this one (the browser engine's helpers): a helper that
// outlives the program keeps its name, and whatever it inherited, such as an output pipe.
void end_descendant_processes();

} // namespace rt::os
