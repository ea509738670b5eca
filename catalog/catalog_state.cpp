#include "catalog_state.h"

namespace catalog {

CatalogState& catalog_state() {
    static CatalogState state;
    return state;
}

void reset_catalog_state() {
    catalog_state() = CatalogState{};
}

} // namespace catalog
