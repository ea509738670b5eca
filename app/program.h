// The program's entry: state, main window, message loop.
#pragma once

namespace rt {
class Window;
}

namespace app {

// Sets every module's share of the program-wide values to its initial value; the values live
// until exit.
void create_program_state();

// Runs the program; returns the exit code (0).
int run_program();

// Binds every module's handlers to the main window's events.
void bind_main_window_handlers(rt::Window& window);

} // namespace app
