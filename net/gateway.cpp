#include "gateway.h"

namespace net {

// FIXME: the gateway client lands with its own work; until then there is no server to ask.
bool gateway_connect(std::string_view, std::string_view, rt::Window&) {
    return false;
}
void set_scrambler_keys(std::string_view) {}

} // namespace net
