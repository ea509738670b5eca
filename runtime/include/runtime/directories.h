// Walking a folder tree addressed by a program path.
#pragma once

#include <functional>
#include <string_view>

namespace rt {

// One entry met by walk_directory_tree; the views are valid during the visit only.
struct DirectoryEntry {
    std::string_view directory; // program path of the containing folder, ending in "\" (GBK)
    std::string_view name;      // GBK
    bool is_file = false;       // carries the archive flag (on Linux: any regular file)
    bool is_directory = false;  // walked right after this visit, before the next entry
};

// Returns false to end the whole walk.
using DirectoryVisitor = std::function<bool(const DirectoryEntry&)>;

// Visits every file and folder below `directory` (a program path ending in "\"), depth first,
// in the order the system lists them, skipping "." and "..". Symbolic links are neither visited
// nor followed, so a link loop cannot trap the walk; a folder that cannot be opened is passed
// over. Returns false when `directory` itself cannot be opened.
bool walk_directory_tree(std::string_view directory, const DirectoryVisitor& visit);

} // namespace rt
