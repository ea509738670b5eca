// The one rule for the names of content files, as catalogs list them and the data folder keeps
// them: the content list, the size check and the download for next time all obey it.
#pragma once

#include <string_view>

namespace net {

// Whether a content file's name (GBK) stays inside the data folder: it holds no "\" (counted
// only where a character starts: it is also the second byte of some GBK characters), no ":"
// (a drive, or a stream of a file) and no ".." between its "/".
bool stays_in_data_folder(std::string_view name);

} // namespace net
