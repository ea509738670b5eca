/*
 * Hands zip extraction to the os layer after turning the archive path, the entry name and the
 * target directory into native form. The limits and the result pass through unchanged.
 */
#include "runtime/zip_archive.h"

#include "os/zip_extract.h"
#include "runtime/files.h"

namespace rt {

int extract_zip(std::string_view archive_path, std::string_view directory,
                const ZipLimits& limits) {
    return os::extract_zip_native(native_path(archive_path), native_path(directory), limits);
}

ZipEntryExtraction extract_zip_entry(std::string_view archive_path, std::string_view entry_name,
                                     std::string_view directory, const ZipLimits& limits) {
    return os::extract_zip_entry_native(native_path(archive_path), native_path(entry_name),
                                        native_path(directory), limits);
}

} // namespace rt
