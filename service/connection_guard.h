// The service's front door: it accepts connections itself and hands one to a worker only once
// a whole request head has arrived, so that clients sending their requests slowly (or never)
// wait on one event thread instead of holding a worker each. It also keeps the two bounds the
// HTTP library has no hook for: a deadline for each whole request, and a cap on the
// connections one client address holds open at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {

struct GuardLimits {
    // From a connection's opening (or the first byte of a kept connection's next request) to
    // the end of its request head, and its body too (the worker reads that within it).
    std::chrono::milliseconds request_deadline{10000};
    // How long a kept connection may wait, silent, for its next request.
    std::chrono::milliseconds keep_alive_idle{1000};
    // The most connections one client address holds open at once; 0 for no cap. Past it a
    // connection is answered 429 and closed at once.
    std::size_t connections_per_address = 64;
    // Addresses that are not counted: a proxy or balancer on this machine, through which
    // every family comes.
    std::vector<std::string> uncounted_addresses = {"127.0.0.1", "::1", "::ffff:127.0.0.1"};
};

// A connection whose request head has arrived, for a worker to answer.
struct ReadyConnection {
    int socket = -1;
    std::string client_address;
    // When the request must have been read whole.
    std::chrono::steady_clock::time_point deadline;
    // Requests already answered on this connection.
    std::size_t requests_answered = 0;
};

class ConnectionGuard {
  public:
    // Called on a worker thread; answers the request(s) waiting on the connection and returns
    // whether the connection is kept for another request (the guard then waits for it again)
    // or closed.
    using Answer = std::function<bool(ReadyConnection&)>;

    // `listening_socket` is bound and listening; the guard does not close it. `kept_workers`
    // threads always wait for ready connections, up to `most_workers` at once.
    ConnectionGuard(int listening_socket, GuardLimits limits, Answer answer,
                    std::size_t kept_workers, std::size_t most_workers);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // Starts the event thread; false when it cannot.
    bool start();
    // Stops accepting, closes the connections still waiting and waits for the workers to
    // finish the requests they are answering.
    void stop();

    // Open connections now, counted or not (for tests and metrics).
    std::size_t open_connections() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace service
