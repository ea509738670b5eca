#include "runtime/ini.h"

#include "runtime/files.h"

namespace rt {

std::string ini_read(std::string_view path, std::string_view section, std::string_view key) {
    // A missing key and an empty value look the same here; ini_find tells them apart.
    return ini_find(path, section, key).value_or("");
}

std::optional<std::string> ini_find(std::string_view path, std::string_view section,
                                    std::string_view key) {
    return ini_find_in(read_file(path), section, key);
}

bool ini_write(std::string_view path, std::string_view section, std::string_view key,
               std::string_view value) {
    return ini_write_all(path, {{std::string(section), std::string(key), std::string(value)}});
}

bool ini_write_all(std::string_view path, const std::vector<IniEntry>& entries) {
    return write_file(path, ini_set_in(read_file(path), entries));
}

} // namespace rt
