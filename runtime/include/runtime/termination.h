// Being asked to end from outside: SIGTERM, SIGINT, SIGHUP, or the desktop session ending.
#pragma once

#include <functional>

namespace rt {

// Runs `handler` on the GUI thread when the process is asked to end from outside, so that it
// ends the way closing its window does. Without a handler those requests end the process as
// the system would. Call after init_application().
void on_termination_request(std::function<void()> handler);

} // namespace rt
