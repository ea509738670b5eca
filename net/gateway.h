// The remote database gateway client: statements travel scrambled in the query string of a
// POST to the gateway script; replies come back as "々☆"-separated elements.
#pragma once

#include "net/http_deadline.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {
class Window;
}

namespace net {

struct GatewayState {
    std::string base; // ends in "/"
    std::string script;
    std::int64_t clock_seconds = 0; // the server's clock: days * 86400 + seconds of the day
    // Whether the server's time was read at connection, what it read (clock_seconds moves on
    // with the gateway's one-second timer) and when (rt::monotonic_ms()).
    bool clock_read = false;
    std::int64_t clock_seconds_at_read = 0;
    std::int64_t clock_read_at_ms = 0;
    std::string scrambler_keys; // empty means the built-in list
    std::string error;
    int timer_id = 0;
};

GatewayState& gateway_state();

// Sets the gateway's address, asks the server for its time and starts the one-second clock;
// true when the server answered with a time and the clock runs.
bool gateway_connect(std::string_view base, std::string_view script, rt::Window& window);
// The same, with both of its server-time requests ending by the deadline.
bool gateway_connect(std::string_view base, std::string_view script, rt::Window& window,
                     const RequestDeadline& deadline);
void gateway_clock_tick();
void set_scrambler_keys(std::string_view key_list);
std::string scramble(std::string_view text);

std::string gateway_execute(std::string_view statement);
std::string gateway_query(std::string_view statement);
std::string gateway_server_time();
// Reads the server's time (a second request); "上午 " and "下午 " before the time are
// understood. An unreadable answer gives the zero clock.
std::int64_t read_server_time();
// "YYYY-MM-DD H:MM:SS" with an optional "上午 " or "下午 " before the time, as clock seconds;
// 0 when unreadable.
std::int64_t parse_server_time(std::string_view text);
// The prefix of the current statement: the clock's time of day, "h:m:s☆々☆".
std::string current_statement_prefix();

std::string db_select(std::string_view table, std::string_view columns, std::string_view condition);
bool db_update(std::string_view table, std::string_view assignments, std::string_view condition);
bool db_insert(std::string_view table, std::string_view columns, std::string_view values);
std::string db_first_value(std::string_view table, std::string_view column,
                           std::string_view condition, std::string_view separator = {});
bool db_contains(std::string_view table, std::string_view column, std::string_view condition,
                 std::string& separator, std::string_view value);

// Quotes a text value for a statement: single quotes around it, inner ones doubled.
std::string quote_text(std::string_view value);

} // namespace net
