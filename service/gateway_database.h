// A database the gateway reads from. Each backend runs one read-only statement at a time per
// call and hands its column names and rows to the shared reply builder; everything before
// that (decoding, the clock check) and the reply's form belong to the gateway.
#pragma once

#include "gateway_reply.h"
#include "service_metrics.h"

#include <functional>
#include <optional>
#include <string_view>

namespace service {

class GatewayDatabase {
  public:
    virtual ~GatewayDatabase() = default;
    // Runs one statement (UTF-8) that only reads the published tables, filling `reply`; false
    // when it is refused, fails or runs past a bound. `about_to_run` (may be empty) is called
    // on this thread once the statement is ready and about to run.
    virtual bool run(std::string_view statement_utf8, GatewayReply& reply,
                     const std::function<void()>& about_to_run) = 0;
    // Interrupts every statement in flight and refuses all later ones: the service is stopping.
    virtual void interrupt_all() = 0;
    // The sessions kept with a database server; nothing for a backend that keeps none.
    virtual std::optional<DatabaseSessions> sessions() const { return std::nullopt; }
};

} // namespace service
