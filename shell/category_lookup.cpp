#include "category_lookup.h"

namespace shell {
namespace {
CategoryLookup current_lookup = nullptr;
}

void set_category_lookup(CategoryLookup lookup) {
    current_lookup = lookup;
}

std::vector<int> categories_listing(std::string_view name) {
    return current_lookup ? current_lookup(name) : std::vector<int>{};
}

} // namespace shell
