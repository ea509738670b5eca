#include "runtime/zip_archive.h"

#include "os/zip_extract.h"
#include "runtime/files.h"

namespace rt {

int extract_zip(std::string_view archive_path, std::string_view directory) {
    return os::extract_zip_native(native_path(archive_path), native_path(directory));
}

} // namespace rt
