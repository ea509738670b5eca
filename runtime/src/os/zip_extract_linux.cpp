#include "zip_extract.h"

#include "descriptor_io_linux.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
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

enum class Outcome { Done, Damaged, OverLimits };

// Counts what one extraction unpacks against its limits.
class UnpackBudget {
  public:
    UnpackBudget(const ZipLimits& limits, std::int64_t archive_bytes) : limits_(limits) {
        constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
        std::int64_t ratio = std::max<std::int64_t>(limits.most_bytes_per_archive_byte, 0);
        ratio_bound_ = ratio > 0 && archive_bytes > most / ratio ? most : archive_bytes * ratio;
    }
    bool take_entry() { return ++entries_ <= limits_.most_entries; }
    bool take_bytes(std::int64_t count) {
        bytes_ += count;
        return bytes_ <= limits_.most_bytes && bytes_ <= ratio_bound_;
    }

  private:
    ZipLimits limits_;
    std::int64_t ratio_bound_ = 0;
    std::int64_t entries_ = 0;
    std::int64_t bytes_ = 0;
};

// Reads the current entry's data block by block, handing each to `sink` (offset, bytes, size)
// after the budget has taken it. A block's size counts as far as it grows the entry, so that a
// far offset counts like the bytes before it.
template <typename Sink> Outcome read_entry_data(archive* a, UnpackBudget& budget, Sink&& sink) {
    std::int64_t extent = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int status = archive_read_data_block(a, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return Outcome::Done;
        if (status != ARCHIVE_OK || offset < 0)
            return Outcome::Damaged;
        std::int64_t end = offset + static_cast<std::int64_t>(size);
        if (end > extent) {
            if (!budget.take_bytes(end - extent))
                return Outcome::OverLimits;
            extent = end;
        }
        if (!sink(offset, block, size))
            return Outcome::Damaged;
    }
}

// A new file for the entry in the folder, never through a symbolic link; invalid when it
// cannot be made.
Descriptor create_entry_file(archive_entry* entry, int folder, const std::string& name) {
    mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
    Descriptor file(::openat(folder, name.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    struct stat info {};
    if (file && (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)))
        return Descriptor();
    return file;
}

Outcome write_entry_data(archive* a, int file, UnpackBudget& budget) {
    return read_entry_data(a, budget, [file](la_int64_t offset, const void* block, size_t size) {
        return os::write_all_at(file, block, size, offset);
    });
}

Outcome pass_over_entry(archive* a, UnpackBudget& budget) {
    return read_entry_data(a, budget, [](la_int64_t, const void*, size_t) { return true; });
}

// An entry that may be written: a folder or a regular file whose name stays below the folder.
struct SafeEntry {
    std::vector<std::string> parts;
    bool is_folder = false;
};

std::optional<SafeEntry> safe_entry(archive_entry* entry) {
    const char* utf8_name = archive_entry_pathname_utf8(entry);
    const char* name = utf8_name ? utf8_name : archive_entry_pathname(entry);
    if (!name || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        return std::nullopt;
    SafeEntry safe{safe_parts(name), archive_entry_filetype(entry) == AE_IFDIR};
    if (safe.parts.empty() || (!safe.is_folder && archive_entry_filetype(entry) != AE_IFREG))
        return std::nullopt;
    return safe;
}

// How the archive is read. Through its central directory, libarchive sees each entry's kind
// (links included), but builds a table of every entry before the first one is read, so memory
// grows with the entry count whatever the limits say. Read entry after entry from the start,
// memory stays flat, but links look like plain files holding their target: fine where only
// one plain file is taken out.
enum class ReadOrder { CentralDirectory, EntryAfterEntry };

struct ArchiveSource {
    Descriptor root;
    std::unique_ptr<archive, ArchiveCloser> reader;
    std::int64_t archive_bytes = 0;
};

std::optional<ArchiveSource> open_archive(const std::string& archive_path,
                                          const std::string& directory, ReadOrder order) {
    ArchiveSource source;
    source.root = Descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!source.root || ::stat(archive_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    source.archive_bytes = info.st_size;
    source.reader.reset(archive_read_new());
    if (!source.reader)
        return std::nullopt;
    if (order == ReadOrder::CentralDirectory)
        archive_read_support_format_zip(source.reader.get());
    else
        archive_read_support_format_zip_streamable(source.reader.get());
    // Names without the archive's UTF-8 mark were written by Chinese systems in GBK.
    archive_read_set_options(source.reader.get(), "hdrcharset=CP936");
    constexpr std::size_t block_size = 1 << 16;
    if (archive_read_open_filename(source.reader.get(), archive_path.c_str(), block_size) !=
        ARCHIVE_OK)
        return std::nullopt;
    return source;
}

} // namespace

int extract_zip_native(const std::string& archive_path, const std::string& directory,
                       const ZipLimits& limits) {
    // Every entry is written, so each one's kind must be known.
    std::optional<ArchiveSource> source =
        open_archive(archive_path, directory, ReadOrder::CentralDirectory);
    if (!source)
        return 0;
    archive* a = source->reader.get();
    UnpackBudget budget(limits, source->archive_bytes);
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
        std::optional<SafeEntry> safe = safe_entry(entry);
        if (!budget.take_entry() || !safe)
            return 0;
        const std::vector<std::string>& parts = safe->parts;
        Descriptor folder =
            open_folders(source->root.get(), parts, parts.size() - (safe->is_folder ? 0 : 1));
        if (!folder)
            return 0;
        if (safe->is_folder)
            continue;
        Descriptor file = create_entry_file(entry, folder.get(), parts.back());
        if (!file || write_entry_data(a, file.get(), budget) != Outcome::Done)
            return 0;
    }
    return status == ARCHIVE_EOF ? 1 : 0;
}

ZipEntryExtraction extract_zip_entry_native(const std::string& archive_path,
                                            const std::string& entry_name,
                                            const std::string& directory, const ZipLimits& limits) {
    auto result_of = [](Outcome outcome) {
        return outcome == Outcome::OverLimits ? ZipEntryExtraction::OverLimits
                                              : ZipEntryExtraction::Damaged;
    };
    std::optional<ArchiveSource> source =
        open_archive(archive_path, directory, ReadOrder::EntryAfterEntry);
    if (!source)
        return ZipEntryExtraction::Damaged;
    archive* a = source->reader.get();
    UnpackBudget budget(limits, source->archive_bytes);
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
        if (!budget.take_entry())
            return ZipEntryExtraction::OverLimits;
        std::optional<SafeEntry> safe = safe_entry(entry);
        if (!safe)
            return ZipEntryExtraction::Damaged;
        if (safe->is_folder)
            continue;
        if (safe->parts.size() == 1 && safe->parts.front() == entry_name) {
            Descriptor file = create_entry_file(entry, source->root.get(), entry_name);
            if (!file)
                return ZipEntryExtraction::Damaged;
            Outcome written = write_entry_data(a, file.get(), budget);
            if (written == Outcome::Done)
                return ZipEntryExtraction::Extracted;
            ::unlinkat(source->root.get(), entry_name.c_str(), 0);
            return result_of(written);
        }
        if (Outcome passed = pass_over_entry(a, budget); passed != Outcome::Done)
            return result_of(passed);
    }
    return status == ARCHIVE_EOF ? ZipEntryExtraction::NotFound : ZipEntryExtraction::Damaged;
}

} // namespace rt::os
