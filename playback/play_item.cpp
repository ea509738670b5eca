#include "play_item.h"

#include "net/service_address.h"
#include "parental/play_time_policy.h"
#include "runtime/files.h"

namespace playback {

std::string resolve_named_content(std::string_view file_name) {
    std::string local = rt::program_directory() + "\\data\\" + std::string(file_name);
    if (rt::file_exists(local))
        return local;
    return net::service_address().content_base_url + std::string(file_name);
}

// FIXME: the players land with the playback work. The play-time gate already runs first, as
// every play request must pass it.
void play_item(std::string_view address) {
    (void)parental::play_time_gate(address);
}

} // namespace playback
