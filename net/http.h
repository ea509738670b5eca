// The program's HTTP requests.
#pragma once

#include "net/http_deadline.h"
#include "runtime/http.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// A GET's answer: the status (0 without an answer) and the body up to its first zero byte.
struct HttpReply {
    long status = 0;
    std::string body;
};

// GET; the body bytes, empty on any failure.
std::string http_read_bytes(std::string_view address);
std::string http_read_bytes(std::string_view address, const RequestDeadline& deadline);
// GET; the status and the body, for callers that must tell a file from an error page.
HttpReply http_get(std::string_view address);
// GET; the body up to its first zero byte, error pages included; empty on failure.
std::string http_get_text(std::string_view address);
// HEAD; the Content-Length of a 200 answer (0 when it has none), -1 for any other status or
// no answer, -2 when no client can be created.
std::int64_t http_remote_size(std::string_view address);
std::int64_t http_remote_size(std::string_view address, const RequestDeadline& deadline);

// The bounds every synchronous GET and HEAD runs under (build settings): a total time and a
// low-speed limit. A request that runs past them fails like one that got no answer.
rt::HttpLimits sync_request_limits();

namespace testing {
// Replaces the build's bounds until cleared.
void set_sync_request_limits(std::optional<rt::HttpLimits> limits);
} // namespace testing

} // namespace net
