// Running processes, and the account and user namespace this one runs in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// The executable file name (without directory, GBK) of every running process of the account
// this one runs as (its real user id) that can be seen; a process whose executable cannot be
// read is named by its command line's first word. Another account's copies are theirs.
std::vector<std::string> running_executable_names();

// The account this process runs as (its real user id).
std::uint32_t this_account();

// Whether this process runs in the system's own user namespace, where user ids are the
// system's: false inside a namespace that maps them (or hides its mapping), where the files
// and sockets it sees may not be the system's.
bool in_system_user_namespace();

} // namespace rt
