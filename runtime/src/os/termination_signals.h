// The signals that ask the process to end, turned into a readable descriptor.
#pragma once

namespace rt::os {

// Catches SIGTERM, SIGINT and SIGHUP from now on; each one makes the returned descriptor
// readable (one byte a signal). -1 when it cannot be set up.
int catch_termination_signals();
// Takes what the descriptor holds, so that it waits for the next signal.
void drain_termination_signals(int descriptor);

} // namespace rt::os
