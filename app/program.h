// The program's entry: state, main window, message loop.
#pragma once

namespace rt {
class Window;
}

namespace app {

// Sets every module's share of the program-wide values to its initial value; the values live
// until exit.
void create_program_state();

// Gives the application the program's name, which the desktop shows as the title of every
// dialog (a message box has no title of its own) and beside the program's windows.
void name_the_application();

// Runs the program; returns the exit code (0).
int run_program();

// The program's end, however it comes (the window closed, a termination signal, the session's
// end): the playing entry's row, the time mark and today's tally are written, no update
// download is left behind, and the process ends. Nothing else of the settings is saved.
void run_end_steps();

// Binds every module's handlers to the main window's events.
void bind_main_window_handlers(rt::Window& window);

} // namespace app
