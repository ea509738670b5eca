// The program's windows as layout tables.
#pragma once

#include "runtime/layout.h"

namespace shell {

rt::WindowSpec main_window_layout();
rt::WindowSpec flv_player_window_layout();
rt::WindowSpec update_window_layout();

// Design size of the main window (outer, frame included).
constexpr int main_window_design_width = 790;
constexpr int main_window_design_height = 560;

} // namespace shell
