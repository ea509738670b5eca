// Reading the settings panel's time boxes as numbers.
#pragma once

#include "lock_rules.h"

namespace rt {
class Window;
}

namespace parental {

// Reads 编辑框1 ... 编辑框6 afresh.
TimeWindow read_time_window(const rt::Window& window);

} // namespace parental
