#include "category_lookup.h"

namespace shell {
namespace {
CategoryLookup current_lookup = nullptr;
ShownCategory current_shown = nullptr;
CatalogCheck current_check = nullptr;
RestrictionCheck current_restriction = nullptr;
OpenCheck current_open_check = nullptr;
} // namespace

void set_category_lookup(CategoryLookup lookup) {
    current_lookup = lookup;
}

std::vector<int> categories_listing(std::string_view name) {
    return current_lookup ? current_lookup(name) : std::vector<int>{};
}

} // namespace shell

namespace shell {

void set_shown_category(ShownCategory shown) {
    current_shown = shown;
}

int shown_list_category() {
    return current_shown ? current_shown() : 0;
}

} // namespace shell

namespace shell {

void set_catalog_check(CatalogCheck check) {
    current_check = check;
}

bool catalog_readable(int flag) {
    return current_check && current_check(flag);
}

} // namespace shell

namespace shell {

void set_restriction_check(RestrictionCheck check) {
    current_restriction = check;
}

bool categories_restricted() {
    // Unset means unrestricted here, while an unset catalog check means unreadable.
    return current_restriction && current_restriction();
}

void set_open_check(OpenCheck check) {
    current_open_check = check;
}

bool category_open(int flag) {
    return current_open_check && current_open_check(flag);
}

} // namespace shell
