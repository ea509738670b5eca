// The guard's Unix socket: every local account may connect; accounts are told apart by the
// peer's credentials, never by what a client says. Bounded in message size, connections and
// requests, so that a hostile client harms no other; a password's hash runs beside the loop,
// so that every other client is answered meanwhile.
#pragma once

#include "lock/lock_core.h"

#include <atomic>
#include <string>

namespace guard {

struct ServerLimits {
    size_t longest_line = 4096; // bytes, the line break included
    // An administrator (root) hands over a whole settings file in one line.
    size_t longest_administrator_line = 65536;
    int most_connections = 128; // at once, all accounts together
    int most_connections_per_account = 16;
    int requests_per_account_per_second = 50;
    int partial_line_ms = 5000;   // a line begun must end within this
    int idle_ms = 15 * 60 * 1000; // a connection that says nothing and plays nothing is closed
};

// Listens on `socket_path` (made readable and writable by every account) and serves until
// `stop` is set; false when the socket cannot be made.
bool serve(lock::LockCore& core, const std::string& socket_path, const ServerLimits& limits,
           const std::atomic<bool>& stop);

} // namespace guard
