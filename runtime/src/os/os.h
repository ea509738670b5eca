// The few operating-system calls the portable parts of the runtime need. One file per
// system implements them (os_linux.cpp), chosen by the build.
#pragma once

#include "runtime/clock.h"

#include <cstdint>
#include <string>

namespace rt::os {

// The running executable's native path; empty when it cannot be told.
std::string executable_path();
// The size of a regular file at this native path, or -1 when there is none.
std::int64_t regular_file_size(const std::string& native_path);
bool remove_file(const std::string& native_path);
bool running_as_root();
// The wall clock as local date and time (weekday 0 = Sunday).
LocalDateTime local_clock_now();

} // namespace rt::os
