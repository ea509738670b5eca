// INI files, one key per call, with the semantics the program relies on:
// - a missing file, section or key reads as empty text;
// - a value is returned exactly as it stands after the first "=" (never trimmed);
// - writing replaces an existing key in place, else appends the key to its section,
//   appending the section at the end when it is missing;
// - sections, keys and values are the program's GBK bytes; lines end in CR LF;
// - each write reads the whole file and replaces it in one step (see write_file), so a crash
//   during a write leaves the file as it was before or after that one key.
#pragma once

#include "runtime/ini_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

std::string ini_read(std::string_view path, std::string_view section, std::string_view key);
// Like ini_read, but tells a missing key (or section, or file) from an empty value.
std::optional<std::string> ini_find(std::string_view path, std::string_view section,
                                    std::string_view key);
bool ini_write(std::string_view path, std::string_view section, std::string_view key,
               std::string_view value);

// Writes the keys in order as ini_write would one by one, leaving the same bytes, but replaces
// the file once: all of them land, or none.
bool ini_write_all(std::string_view path, const std::vector<IniEntry>& entries);

} // namespace rt
