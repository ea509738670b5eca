// What a person sees of a tab control's titles that its public handle does not say, for tests.
#pragma once

#include "runtime/controls/tabs.h"

namespace rt::testing {

// Where a page's tab is drawn, in the tab control's own coordinates, and how wide its title
// is in the tab's font.
struct TabFace {
    int left = 0, top = 0, width = 0, height = 0;
    int title_width = 0;
};
TabFace tab_face(TabControl tabs, int page);
// Presses the left button in the middle of the page's tab, as a hand would.
void press_tab(TabControl tabs, int page);

} // namespace rt::testing
