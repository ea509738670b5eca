// Running processes.
#pragma once

#include <string>
#include <vector>

namespace rt {

// The executable file name (without directory, GBK) of every running process that can be
// seen; a process whose executable cannot be read is named by its command line's first word.
std::vector<std::string> running_executable_names();

} // namespace rt
