#include "http.h"

namespace net {

// FIXME: the HTTP transport lands with its own work; until then every request fails, which
// the callers already handle (an empty body, a size of -1).
std::string http_read_bytes(std::string_view) {
    return {};
}
std::string http_get_text(std::string_view) {
    return {};
}
std::int64_t http_remote_size(std::string_view) {
    return -1;
}

} // namespace net
