// The threads that read and answer the service's connections. cpp-httplib holds a thread for
// each open connection for as long as it stays open, a client that sends half a request and
// waits included; so a fixed set of threads is starved by a few dozen slow clients. These
// workers grow with the connections instead, up to a bound, and shrink back when idle.
#pragma once

#include <cstddef>

namespace httplib {
class TaskQueue;
}

namespace service {

// `kept` threads always wait for connections; up to `most` run at once when connections
// come faster than they finish. The caller owns the queue (httplib's new_task_queue).
httplib::TaskQueue* new_connection_workers(std::size_t kept, std::size_t most);

} // namespace service
