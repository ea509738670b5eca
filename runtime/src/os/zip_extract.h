// Zip extraction on native paths, without the toolkit: the runtime's zip component and the
// fuzz target share it.
#pragma once

#include "runtime/zip_archive.h"

#include <string>

namespace rt::os {

// As rt::extract_zip and rt::extract_zip_entry, with native paths and a UTF-8 entry name.
int extract_zip_native(const std::string& archive_path, const std::string& directory,
                       const ZipLimits& limits);
ZipEntryExtraction extract_zip_entry_native(const std::string& archive_path,
                                            const std::string& entry_name,
                                            const std::string& directory, const ZipLimits& limits);

} // namespace rt::os
