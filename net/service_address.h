// Where the content service answers: learnt from its entry page at start-up.
#pragma once

#include <string>
#include <string_view>

namespace net {

struct ServiceAddress {
    std::string service_base_url; // body of the service entry page, ends in "/"
    std::string content_base_url; // service_base_url + "lmwz/"
};

ServiceAddress& service_address();

// The service base address an entry page's body names: an absolute http or https address with
// a host, ending in "/", printable ASCII without spaces or user names; empty for anything else,
// which start-up then takes as an entry page it could not fetch.
std::string accepted_service_base(std::string_view entry_page_body);
// Back to the initial values (program start, and tests).
void reset_service_address();

} // namespace net
