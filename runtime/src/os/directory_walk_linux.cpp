// The folder walk on Linux: descends by directory descriptors (openat), so no path is rebuilt
// or re-resolved per entry, and uses the type readdir reports so that no entry needs a stat.
#include "runtime/directories.h"

#include "runtime/files.h"
#include "runtime/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {
namespace {

enum class EntryType { File, Folder, Other };

EntryType entry_type(int folder_fd, const dirent& entry) {
    switch (entry.d_type) {
    case DT_REG:
        return EntryType::File;
    case DT_DIR:
        return EntryType::Folder;
    case DT_UNKNOWN:
        break; // some file systems leave the type to a stat
    default:
        return EntryType::Other;
    }
    struct stat info {};
    if (::fstatat(folder_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryType::Other;
    if (S_ISREG(info.st_mode))
        return EntryType::File;
    return S_ISDIR(info.st_mode) ? EntryType::Folder : EntryType::Other;
}

bool is_ascii(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

class FolderWalk {
  public:
    FolderWalk(std::string_view directory, const DirectoryVisitor& visit)
        : directory_(directory), visit_(visit) {}

    // Walks the open folder and closes its descriptor. False when the visitor ended the walk.
    bool walk(int folder_fd) {
        DIR* folder = ::fdopendir(folder_fd);
        if (!folder) {
            ::close(folder_fd);
            return true;
        }
        bool go_on = true;
        while (go_on) {
            const dirent* entry = ::readdir(folder);
            if (!entry)
                break;
            std::string_view native_name = entry->d_name;
            if (native_name == "." || native_name == "..")
                continue;
            EntryType type = entry_type(::dirfd(folder), *entry);
            if (type == EntryType::Other)
                continue;
            // Most content names are ASCII, where UTF-8 and GBK agree; only others are converted.
            std::string converted;
            std::string_view name = native_name;
            if (!is_ascii(native_name)) {
                converted = utf8_to_gbk(native_name);
                name = converted;
            }
            DirectoryEntry visited{directory_, name, type == EntryType::File,
                                   type == EntryType::Folder};
            if (!visit_(visited))
                go_on = false;
            else if (type == EntryType::Folder)
                go_on = walk_subfolder(::dirfd(folder), entry->d_name, name);
        }
        ::closedir(folder);
        return go_on;
    }

  private:
    bool walk_subfolder(int parent_fd, const char* native_name, std::string_view name) {
        // O_NOFOLLOW: a folder swapped for a link after it was listed is still not followed.
        int fd = ::openat(parent_fd, native_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return true; // unreadable: passed over
        const size_t parent_length = directory_.size();
        directory_.append(name);
        directory_.push_back('\\');
        bool go_on = walk(fd);
        directory_.resize(parent_length);
        return go_on;
    }

    std::string directory_;
    const DirectoryVisitor& visit_;
};

} // namespace

bool walk_directory_tree(std::string_view directory, const DirectoryVisitor& visit) {
    int fd = ::open(native_path(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    FolderWalk(directory, visit).walk(fd);
    return true;
}

} // namespace rt
