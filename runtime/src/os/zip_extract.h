// Zip extraction on native paths, without the toolkit: the runtime's zip component and the
// fuzz target share it.
#pragma once

#include <string>

namespace rt::os {

// As rt::extract_zip, with native paths.
int extract_zip_native(const std::string& archive_path, const std::string& directory);

} // namespace rt::os
