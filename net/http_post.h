// POST requests run on a worker thread while the GUI thread keeps handling window events.
#pragma once

#include "net/http_deadline.h"

#include <string>
#include <string_view>

namespace net {

// The body of a POST with no request body to this address; empty on any failure or when the
// time-out (90 seconds when 0 or not given), counted from the start of the request, runs out.
std::string http_post_request(std::string_view address, int timeout_seconds = 0);
// The same, ending by the deadline at the latest (and at once when it has passed).
std::string http_post_request(std::string_view address, const RequestDeadline& deadline);

struct AddressParts {
    std::string host; // lower case, without port
    std::string path; // from the first "/" after the host, query included; "/" when none
    int port = 80;
};

// Host: after the first "http://", else from the start, up to the next "/"; port after ":".
AddressParts address_parts(std::string_view address);

constexpr int default_post_timeout_seconds = 90;
inline constexpr const char* post_user_agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

} // namespace net
