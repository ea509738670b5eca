#include "catalog_state.h"

namespace catalog {

CatalogState& catalog_state() {
    static CatalogState state;
    return state;
}

void reset_catalog_state() {
    // A search still walking writes search_results: stop it before the values are replaced.
    catalog_state().file_searcher.reset();
    catalog_state() = CatalogState{};
}

} // namespace catalog
