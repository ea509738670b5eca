#include "zip_extract.h"

#include "descriptor_io_linux.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rt::os {
namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

// The entry's name as folder parts; empty when the name could leave the folder (absolute,
// a drive, a ".." part) or names nothing. Both "/" and "\" separate parts.
std::vector<std::string> safe_parts(std::string_view name) {
    std::vector<std::string> parts;
    if (name.empty() || name.front() == '/' || name.front() == '\\' ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return {};
    std::string part;
    auto finish_part = [&] {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!finish_part())
                return {};
        } else {
            part += c;
        }
    }
    if (!finish_part())
        return {};
    return parts;
}

// Opens (creating where missing) each folder of `parts` below `root`, never following a
// symbolic link; an invalid descriptor when a part is not a real folder.
Descriptor open_folders(int root, const std::vector<std::string>& parts, std::size_t count) {
    Descriptor current(::dup(root));
    for (std::size_t i = 0; i < count && current; ++i) {
        if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
            return Descriptor();
        current = Descriptor(::openat(current.get(), parts[i].c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

bool write_file_entry(archive* a, archive_entry* entry, int folder, const std::string& name) {
    mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
    Descriptor file(::openat(folder, name.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file)
        return false;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int status = archive_read_data_block(a, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return true;
        if (status != ARCHIVE_OK || !os::write_all_at(file.get(), block, size, offset))
            return false;
    }
}

bool extract_entry(archive* a, archive_entry* entry, int root) {
    const char* utf8_name = archive_entry_pathname_utf8(entry);
    const char* name = utf8_name ? utf8_name : archive_entry_pathname(entry);
    if (!name || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        return false;
    std::vector<std::string> parts = safe_parts(name);
    if (parts.empty())
        return false;
    switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
        return static_cast<bool>(open_folders(root, parts, parts.size()));
    case AE_IFREG: {
        Descriptor folder = open_folders(root, parts, parts.size() - 1);
        return folder && write_file_entry(a, entry, folder.get(), parts.back());
    }
    default:
        return false;
    }
}

} // namespace

int extract_zip_native(const std::string& archive_path, const std::string& directory) {
    Descriptor root(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return 0;
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    if (!reader)
        return 0;
    archive_read_support_format_zip(reader.get());
    // Names without the archive's UTF-8 mark were written by Chinese systems in GBK.
    archive_read_set_options(reader.get(), "hdrcharset=CP936");
    constexpr std::size_t block_size = 1 << 16;
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), block_size) != ARCHIVE_OK)
        return 0;
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (!extract_entry(reader.get(), entry, root.get()))
            return 0;
    }
    return status == ARCHIVE_EOF ? 1 : 0;
}

} // namespace rt::os
