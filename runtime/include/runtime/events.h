// The GUI thread's event loop and work handed to it.
#pragma once

#include <functional>

namespace rt {

// Creates the application object once. Call before any window exists.
void init_application();
// Runs the message loop until end_process() or quit; returns the exit code.
int run_message_loop();
// Lets the GUI thread handle what is pending (paints, clicks, timers, posted work). Called
// in a tight loop it does the work at most once per display frame (16 ms).
void process_pending_events();
// Queues work to run on the GUI thread; callable from any thread.
void post_to_gui(std::function<void()> work);
// Ends the process at once with this exit code. Under a test's hook it only records the code
// and returns, so callers return right after calling it.
void end_process(int exit_code);

namespace testing {
// Runs posted work and pending events until nothing posted is left.
void drain_posted_work();
// Replaces what end_process() does: tests record the code instead of exiting.
void set_end_process_hook(std::function<void(int)> hook);
} // namespace testing

} // namespace rt
