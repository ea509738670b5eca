// Whole files at native paths, free of the toolkit: the runtime's files and the lock's own
// stores (the program's folder, the guard's state folder) read and replace files this way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The whole file; none when it cannot be read (missing, a folder, no permission).
std::optional<std::string> read_native_file(const std::string& native_path);
// Gives the file these bytes as one step: they go to a temporary file in the same folder,
// reach the disk, and that file is renamed over the old one, keeping its permissions. A crash
// leaves the old file or the new one, never a part of either; a failed write leaves the old
// file as it was. False when the file could not be replaced.
bool replace_native_file(const std::string& native_path, std::string_view bytes);

} // namespace rt
