// Revalidation of content files: the validators the service sends with a file (ETag and
// Last-Modified) and whether a request's conditions let it answer 304 Not Modified, so that a
// client or cache that holds the file fetches it only when it changed.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct FileValidators {
    std::string entity_tag;    // "\"SIZE-MTIME\"", strong, in hexadecimal
    std::string last_modified; // an HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT"
    std::time_t modified_seconds = 0;
};
FileValidators validators_of(std::uintmax_t size, std::int64_t modified_nanoseconds);

// The seconds an HTTP date (IMF-fixdate) names; nothing for any other text.
std::optional<std::time_t> parse_http_date(std::string_view text);

// True when the request's If-None-Match (empty: absent) names the file's tag, or, without
// If-None-Match, when its If-Modified-Since is not before the file's time.
bool is_not_modified(std::string_view if_none_match, std::string_view if_modified_since,
                     const FileValidators& file);

} // namespace service
