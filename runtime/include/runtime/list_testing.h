// What a person sees of a list that its public handle does not say, for tests.
#pragma once

#include "runtime/controls/lists.h"

#include <string>

namespace rt::testing {

// The width the rows show in, inside the frame and beside a vertical scroll bar.
int list_visible_width(ListView list);
// The text the pointer shows over a cell (GBK).
std::string cell_tooltip(ListView list, int row, int column);

} // namespace rt::testing
