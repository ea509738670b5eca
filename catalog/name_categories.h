// Which categories' stored catalogs list a content file name.
#pragma once

#include <string_view>
#include <vector>

namespace catalog {

// The open-flag numbers (选择框N) of the categories whose catalogs under "data" list `name`:
// a bar category's own number, and the parenting flag for any topic catalog. Empty when no
// catalog lists it. Reads the catalogs afresh: a play request is rare, and a catalog may have
// been refreshed since.
std::vector<int> categories_listing(std::string_view name);

// Whether every stored catalog of a category (1-15; 16: every topic's) is under "data" and
// reads with this build's key.
bool catalog_readable(int flag);

// The open-flag number of the category whose list is shown: a bar category's own number, 16
// for a topic catalog, 0 for the recent list, a search or no list.
int shown_list_category();

} // namespace catalog
