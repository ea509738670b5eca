// The one main window, reachable from every module's handlers.
#pragma once

#include "runtime/window.h"

namespace shell {

rt::Window& main_window();
bool has_main_window();
// Makes this window the main window (null to forget it); the caller keeps ownership.
void set_main_window(rt::Window* window);

} // namespace shell
