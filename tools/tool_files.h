// Whole-file reading and writing for the producers' tools.
#pragma once

#include <optional>
#include <string>

namespace tools {

std::optional<std::string> read_whole_file(const std::string& path);
// Writes beside the target and renames it into place, so that a failure leaves no partial file.
bool write_whole_file(const std::string& path, const std::string& bytes);

} // namespace tools
