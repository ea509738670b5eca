// The published tables: the version table the update check reads.
#include "published_tables.h"

#include <algorithm>

namespace service {

std::span<const std::string_view> published_tables() {
    static constexpr std::string_view tables[] = {"sys"};
    return tables;
}

bool is_published_table(std::string_view table) {
    auto tables = published_tables();
    return std::find(tables.begin(), tables.end(), table) != tables.end();
}

} // namespace service
