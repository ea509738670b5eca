// The zip component: extracting an archive, or one entry of it, into a folder.
#pragma once

#include <cstdint>
#include <string_view>

namespace rt {

// Bounds on what one extraction may unpack, so that a small archive cannot fill the disk or
// the memory behind the temporary folder. Every entry read counts, the ones only passed over
// included.
struct ZipLimits {
    std::int64_t most_entries = 10000;
    std::int64_t most_bytes = std::int64_t{1} << 30;
    // Unpacked bytes for every byte of the archive file.
    std::int64_t most_bytes_per_archive_byte = 100;
};

// Extracts every entry of the zip archive into the directory (program paths). Returns 1 when
// every entry was written, 0 otherwise. Only folders and regular files are written, and only
// below the directory: an entry with an absolute name, a ".." part, a link or a device is
// refused, and nothing is ever written through a symbolic link. Extraction stops at the
// first refused or unreadable entry, or when the archive passes one of the limits; what was
// written before stays. To know each entry's kind it reads the archive's directory first,
// which takes memory for every entry listed there.
int extract_zip(std::string_view archive_path, std::string_view directory,
                const ZipLimits& limits = {});

enum class ZipEntryExtraction {
    Extracted,
    NotFound,   // no regular file of that name at the top of the archive
    OverLimits, // the archive unpacks to more than the limits allow
    Damaged,    // unreadable, or an entry before it has a name that could leave the folder
};

// Extracts the one regular file named `entry_name` (a bare file name) at the top of the
// archive into the directory under the same name, and nothing else. It reads the entries in
// their order, without the archive's directory, so its memory stays the same whatever the
// archive lists; entries before the wanted one are read and counted, never written, and one
// stored as a link reads as a plain file holding the link's target. Reading stops at the
// first entry of that name. A file it began to write and could not finish is deleted again.
ZipEntryExtraction extract_zip_entry(std::string_view archive_path, std::string_view entry_name,
                                     std::string_view directory, const ZipLimits& limits);

} // namespace rt
