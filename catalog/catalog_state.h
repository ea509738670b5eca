// The catalogs' share of the program-wide values.
#pragma once

#include "file_searcher.h"

#include <array>
#include <memory>
#include <string>

namespace catalog {

struct CatalogState {
    // List file shown by the content list, relative to the program directory ("\data\...").
    std::string current_list_path;
    // Slot k (1-150) is 1 once category button k has refreshed its catalog in this run.
    std::array<int, 150> catalog_synced{};
    // The body of the last catalog answer from the service, as it came.
    std::string last_catalog_body;
    // Names found by the running search, each followed by CR LF, in the order found ("so.ini"
    // lists them the other way round). Only the search's walking thread writes it while a search
    // runs; nothing else touches it then.
    std::string search_results;
    // The program's one directory walker.
    std::unique_ptr<FileSearcher> file_searcher = std::make_unique<FileSearcher>();

    int& synced_slot(int slot) { return catalog_synced.at(static_cast<size_t>(slot - 1)); }
};

CatalogState& catalog_state();
// Back to the initial values (program start, and tests).
void reset_catalog_state();

} // namespace catalog
