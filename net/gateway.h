// The remote database gateway client.
#pragma once

#include <string_view>

namespace rt {
class Window;
}

namespace net {

// Sets the gateway's address and synchronises its server clock; true when the server
// answered with its time and the clock runs.
bool gateway_connect(std::string_view base, std::string_view script, rt::Window& window);
void set_scrambler_keys(std::string_view key_list);

} // namespace net
