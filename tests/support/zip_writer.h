// Zip archives made for tests, hostile ones included.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ZipEntry {
    enum class Kind { File, Folder, SymbolicLink };
    std::string name; // stored as given, "../" and absolute names included
    std::string bytes;
    Kind kind = Kind::File;
    std::string link_target;
    bool executable = false;

    ZipEntry(std::string entry_name, std::string entry_bytes = {})
        : name(std::move(entry_name)), bytes(std::move(entry_bytes)) {}
    static ZipEntry program(std::string name, std::string bytes) {
        ZipEntry e(std::move(name), std::move(bytes));
        e.executable = true;
        return e;
    }
    static ZipEntry folder(std::string name) {
        ZipEntry e(std::move(name));
        e.kind = Kind::Folder;
        return e;
    }
    static ZipEntry link(std::string name, std::string target) {
        ZipEntry e(std::move(name));
        e.kind = Kind::SymbolicLink;
        e.link_target = std::move(target);
        return e;
    }
};

// Writes the archive at this native path; false when it cannot.
bool write_zip(const std::string& native_path, const std::vector<ZipEntry>& entries);

} // namespace testsupport
