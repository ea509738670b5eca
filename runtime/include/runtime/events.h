// The GUI thread's event loop and work handed to it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rt {

// Creates the application object once. Call before any window exists.
void init_application();
// The name (GBK) the desktop shows for the program: its dialogs' titles, its windows' names in
// the task bar. Until set, the program file's short name.
void set_application_display_name(std::string_view gbk);
std::string application_display_name();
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
// Ends the helper processes the program started (the browser engine's), which would outlive
// it; end_process does this itself, a test's own end calls it.
void end_helper_processes();

// A wait on the GUI thread that keeps handling window events (timers, clicks, posted work)
// until another thread calls finish() or the time-out, counted from the start of wait(),
// runs out.
class PumpingWait {
  public:
    PumpingWait();
    ~PumpingWait();
    PumpingWait(const PumpingWait&) = delete;
    PumpingWait& operator=(const PumpingWait&) = delete;

    // Callable from any thread, also after the waiter gave up.
    std::function<void()> finisher() const;
    // True when finished before the time-out.
    bool wait(int timeout_ms);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

namespace testing {
// Runs posted work and pending events until nothing posted is left.
void drain_posted_work();
// Replaces what end_process() does: tests record the code instead of exiting.
void set_end_process_hook(std::function<void(int)> hook);
} // namespace testing

} // namespace rt
