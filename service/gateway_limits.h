// Bounds on every gateway statement, whichever database answers it.
#pragma once

#include <chrono>
#include <cstddef>

namespace service {

struct GatewayLimits {
    // A statement still running after this long is interrupted and refused.
    std::chrono::milliseconds statement_time{1000};
    // Replies that grow past this are refused.
    std::size_t reply_bytes = 1024 * 1024;
    // The longest text a statement may make or a reply may carry in one value.
    int value_bytes = 256 * 1024;
    // Rows past this are left out of the reply.
    int max_rows = 10000;
    // Statements longer than this are refused before any database sees them.
    std::size_t statement_bytes = 64 * 1024;
    // The most columns a statement may select.
    int max_columns = 100;
};

} // namespace service
