// The one play routine and the address of a named content file.
#pragma once

#include <string>
#include <string_view>

namespace playback {

// The address to play a content file by: its local copy in the data directory, or its address
// on the service.
std::string resolve_named_content(std::string_view file_name);
void play_item(std::string_view address);

} // namespace playback
