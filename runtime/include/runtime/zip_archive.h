// The zip component: extracting an archive into a folder.
#pragma once

#include <string_view>

namespace rt {

// Extracts every entry of the zip archive into the directory (program paths). Returns 1 when
// every entry was written, 0 otherwise. Only folders and regular files are written, and only
// below the directory: an entry with an absolute name, a ".." part, a link or a device is
// refused, and nothing is ever written through a symbolic link. Extraction stops at the
// first refused or unreadable entry; what was written before it stays.
int extract_zip(std::string_view archive_path, std::string_view directory);

} // namespace rt
