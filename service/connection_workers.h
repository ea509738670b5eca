// The threads that answer the service's requests. A worker holds a connection from its whole
// request head to the end of its reply (a large file to a slow reader included), so a fixed
// set of threads could be starved by a few dozen such replies. These workers grow with the
// requests instead, up to a bound, and shrink back when idle.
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
