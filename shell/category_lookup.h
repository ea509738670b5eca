// Which categories list a content file name, for the play routine: an entry reached from the
// recent list or a search (or from a list shown before the parent closed its category) plays
// only while one of its categories is open; and which category's list is shown, for the play
// record and the daily budgets. The catalog module knows the catalogs; the entry hands its
// answers in here, where playback can reach them.
#pragma once

#include <string_view>
#include <vector>

namespace shell {

// The numbers of the parent's open flags (选择框N) of the categories whose stored catalogs list
// `name` (GBK); empty when no catalog lists it.
using CategoryLookup = std::vector<int> (*)(std::string_view name);

void set_category_lookup(CategoryLookup lookup);
// The lookup's answer; empty when none was handed in.
std::vector<int> categories_listing(std::string_view name);

// The open-flag number of the category whose list the content list shows: 1-15 for the bar's
// categories, 16 for a parenting topic, 0 for the recent list, a search or nothing.
using ShownCategory = int (*)();

void set_shown_category(ShownCategory shown);
// Its answer; 0 when none was handed in.
int shown_list_category();

// Whether every stored catalog of a category (1-15, or 16 for all the topics') is there and
// readable: only then is a name it does not list known not to be one of its entries.
using CatalogCheck = bool (*)(int flag);

void set_catalog_check(CatalogCheck check);
// Its answer; false when none was handed in (the lock fails closed).
bool catalog_readable(int flag);

// Whether the parent restricts categories (one closed, or one with daily minutes): then a
// search shows only names an open category's catalog lists.
using RestrictionCheck = bool (*)();

void set_restriction_check(RestrictionCheck check);
// Its answer; false when none was handed in.
bool categories_restricted();

// Whether the parent keeps a category (1-16) open, as the lock's settings say.
using OpenCheck = bool (*)(int flag);

void set_open_check(OpenCheck check);
// Its answer; closed when none was handed in (the lock fails closed).
bool category_open(int flag);

} // namespace shell
