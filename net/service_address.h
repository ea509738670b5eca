// Where the content service answers: learnt from its entry page at start-up.
#pragma once

#include <string>

namespace net {

struct ServiceAddress {
    std::string service_base_url; // body of the service entry page, ends in "/"
    std::string content_base_url; // service_base_url + "lmwz/"
};

ServiceAddress& service_address();
// Back to the initial values (program start, and tests).
void reset_service_address();

} // namespace net
