// The tables the gateway publishes: the only ones a statement may read, whichever database
// holds them.
#pragma once

#include <span>
#include <string_view>

namespace service {

std::span<const std::string_view> published_tables();
bool is_published_table(std::string_view table);

} // namespace service
