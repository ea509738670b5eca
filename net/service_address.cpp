#include "service_address.h"

namespace net {

ServiceAddress& service_address() {
    static ServiceAddress address;
    return address;
}

void reset_service_address() {
    service_address() = ServiceAddress{};
}

std::string accepted_service_base(std::string_view body) {
    std::string_view rest;
    if (body.starts_with("http://"))
        rest = body.substr(7);
    else if (body.starts_with("https://"))
        rest = body.substr(8);
    else
        return {};
    const std::size_t host_end = rest.find('/');
    if (host_end == 0 || host_end == std::string_view::npos || !body.ends_with('/'))
        return {};
    // Nothing that could end an attribute or a statement, start a query or a fragment, or pass
    // for a separator on the way.
    for (char c : body)
        if (c <= ' ' || c >= 0x7F ||
            std::string_view("\\\"'<>`{}|^?#").find(c) != std::string_view::npos)
            return {};
    if (rest.substr(0, host_end).find('@') != std::string_view::npos)
        return {};
    return std::string(body);
}

} // namespace net
