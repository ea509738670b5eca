#include "content_name.h"

#include "runtime/text.h"

namespace net {

bool stays_in_data_folder(std::string_view name) {
    // ":" and "/" are never the second byte of a GBK character; "\" may be.
    if (rt::find_character(name, '\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace net
