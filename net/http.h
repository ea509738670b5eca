// The program's HTTP requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// GET; the body bytes, empty on any failure.
std::string http_read_bytes(std::string_view address);
// GET; the body up to its first zero byte, error pages included; empty on failure.
std::string http_get_text(std::string_view address);
// HEAD; the Content-Length of a 200 answer (0 when it has none), -1 for any other status or
// no answer, -2 when no client can be created.
std::int64_t http_remote_size(std::string_view address);

} // namespace net
