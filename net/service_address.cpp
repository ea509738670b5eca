#include "service_address.h"

namespace net {

ServiceAddress& service_address() {
    static ServiceAddress address;
    return address;
}

void reset_service_address() {
    service_address() = ServiceAddress{};
}

} // namespace net
