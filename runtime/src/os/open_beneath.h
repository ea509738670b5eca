// Opens a file below a folder without ever following a symbolic link, in any component: what
// a folder holds may have been put there by someone else, and a link inside it must not lead
// out of it.
#pragma once

#include <string_view>

namespace rt::os {

enum class BeneathWay {
    best,      // the kernel's own resolution where it has it, else the walk
    walk_only, // one component at a time (what kernels without openat2 get)
};

// A read-only descriptor of the regular file `relative` ("/"-separated, no "." or "..", no
// leading "/") below the folder `folder`; -1 when any component is a link, is missing, or the
// end is not a regular file. The caller closes it.
int open_file_beneath(int folder, std::string_view relative, BeneathWay way = BeneathWay::best);

} // namespace rt::os
