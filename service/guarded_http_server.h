// httplib's routing and replies for connections the guard accepted and saw a whole request
// head on: each request is read within its deadline, and a kept connection goes back to the
// guard between requests instead of holding its worker.
#pragma once

#include "connection_guard.h"

#include <chrono>
#include <httplib.h>

namespace service {

class GuardedHttpServer : public httplib::Server {
  public:
    // Answers the request waiting on the connection, and any sent behind it already; whether
    // the connection stays open for another. A request that follows gets `request_deadline`
    // from the moment its predecessor was answered.
    bool answer(ReadyConnection& connection, std::chrono::milliseconds request_deadline);

    // While serving, content being sent goes on; once ended, replies still streaming stop
    // (httplib watches its listening socket for that).
    void begin_serving(int listening_socket);
    void end_serving();
};

} // namespace service
