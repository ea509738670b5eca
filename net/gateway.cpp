/*
 * Runs SQL statements on a server through a script reached by HTTP, and keeps a local copy of the
 * server's clock. gateway_connect comes first: it stores the address, tests it with a time
 * request, starts a one-second timer and reads the clock. Each statement then goes out scrambled
 * behind a prefix made from that clock, which gateway_clock_tick moves on. The db_ functions only
 * build statement text and interpret replies. All of them share the one state object, which has no
 * lock.
 */
#include "gateway.h"

#include "build_settings.h"
#include "gateway_codec.h"
#include "http_post.h"
#include "runtime/clock.h"
#include "runtime/random.h"
#include "runtime/text.h"
#include "runtime/window.h"

#include <cstdio>

namespace net {
namespace {

using namespace rt::literals;

GatewayState state;
constexpr std::int64_t seconds_per_day = 86400;

// Keeps the text before the first zero byte, or all of it when there is none, since find then
// gives npos.
std::string body_text(std::string body) {
    return body.substr(0, body.find('\0'));
}

std::string request_address(std::string_view code) {
    return state.base + state.script + "?AC=" + scramble(code);
}

std::string statement_request(std::string_view code, std::string_view statement) {
    std::string address = request_address(code) +
                          "&SQL=" + scramble(current_statement_prefix() + std::string(statement));
    return body_text(http_post_request(address));
}

// The search goes on from the place of the erasure, so copies in a row all go. The text to remove
// must not be empty: it would be found again without end.
void remove_all(std::string& text, const std::string& what) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

} // namespace

GatewayState& gateway_state() {
    return state;
}

void set_scrambler_keys(std::string_view key_list) {
    state.scrambler_keys = std::string(key_list);
}

std::string scramble(std::string_view text) {
    // The choice yields a temporary string, which the reference keeps alive to the end of the
    // function. The keys are parsed on each call, so a new list applies from the next request on.
    const std::string& list = state.scrambler_keys.empty()
                                  ? std::string(build_settings::scrambler_keys)
                                  : state.scrambler_keys;
    return scramble_text(text, parse_scrambler_keys(list));
}

std::int64_t parse_server_time(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string copy(text);
    char tail = 0;
    // The trailing %c detects leftovers: "3:20:30" at the end fills six fields, while even one
    // space or line break after it fills a seventh and the text is refused. Callers take 0 as "not
    // read".
    if (std::sscanf(copy.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute,
                    &second, &tail) != 6)
        return 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return 0;
    return rt::seconds_since_1970({year, month, day, hour, minute, second, 0});
}

namespace {

// The server-time request, under the deadline when one is given, else under the usual 90 s.
std::string server_time_within(const RequestDeadline* deadline) {
    const std::string address = request_address("3");
    return body_text(deadline ? http_post_request(address, *deadline) : http_post_request(address));
}

std::int64_t read_server_time_within(const RequestDeadline* deadline) {
    std::string text = server_time_within(deadline);
    const std::string morning = "上午"_gbk, afternoon = "下午"_gbk;
    if (text.find(morning) != std::string::npos) {
        // The marker goes together with the space after it, leaving one space between date and
        // time as parse_server_time expects.
        remove_all(text, morning + " ");
        return parse_server_time(text);
    }
    if (text.find(afternoon) != std::string::npos) {
        remove_all(text, afternoon + " ");
        std::int64_t clock = parse_server_time(text);
        // A failed reading must be caught before the shift, which would turn 0 into 43200, a time
        // that looks real.
        if (clock == 0)
            return 0;
        // Twelve hours on, within the same day: 3:20:30 becomes 15:20:30, 12:05:00 becomes 0:05:00.
        std::int64_t day = clock / seconds_per_day;
        return day * seconds_per_day + (clock % seconds_per_day + 12 * 3600) % seconds_per_day;
    }
    return parse_server_time(text);
}

bool connect_within(std::string_view base, std::string_view script, rt::Window& window,
                    const RequestDeadline* deadline) {
    // Stored before the first request because request_address reads them; they stay set when the
    // connection fails.
    state.base = std::string(base);
    if (state.base.empty() || state.base.back() != '/')
        state.base += '/';
    state.script = std::string(script);

    std::string reply = server_time_within(deadline);
    if (reply.empty() || rt::leading_integer(reply) == -1) {
        state.error = "连接网络或连接ASP文件失败"_gbk;
        return false;
    }
    rt::seed_random_from_clock();
    int wanted = rt::random_between(1, 10000);
    // Without this, a second connect would leave two timers running and the clock would gain two
    // seconds each second.
    if (state.timer_id != 0)
        window.kill_window_timer(state.timer_id);
    state.timer_id = window.set_window_timer(wanted, 1000, gateway_clock_tick);
    // The window must grant the very id asked for. Another id is still kept in the state, so the
    // next connect can end that timer.
    if (state.timer_id != wanted)
        return false;
    // Asked anew, as the first reply only tested the connection. A failed reading does not fail
    // the connect: clock_read is then false and the ticks count up from 0.
    state.clock_seconds = read_server_time_within(deadline);
    state.clock_read = state.clock_seconds != 0;
    // The reading and the moment it was taken stay as they are, while clock_seconds moves with the
    // ticks.
    state.clock_seconds_at_read = state.clock_seconds;
    state.clock_read_at_ms = rt::monotonic_ms();
    return true;
}

} // namespace

std::string gateway_server_time() {
    return server_time_within(nullptr);
}

std::int64_t read_server_time() {
    return read_server_time_within(nullptr);
}

bool gateway_connect(std::string_view base, std::string_view script, rt::Window& window) {
    return connect_within(base, script, window, nullptr);
}
bool gateway_connect(std::string_view base, std::string_view script, rt::Window& window,
                     const RequestDeadline& deadline) {
    return connect_within(base, script, window, &deadline);
}

void gateway_clock_tick() {
    state.clock_seconds += 1;
}

std::string current_statement_prefix() {
    // The second modulo keeps a negative clock in range: -1 becomes 86399, which is 23:59:59.
    std::int64_t of_day =
        ((state.clock_seconds % seconds_per_day) + seconds_per_day) % seconds_per_day;
    // For example, 55230 gives 15, 20 and 30.
    return statement_prefix(static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60),
                            static_cast<int>(of_day % 60));
}

std::string gateway_execute(std::string_view statement) {
    return statement_request("1", statement);
}
std::string gateway_query(std::string_view statement) {
    return statement_request("2", statement);
}

std::string db_select(std::string_view table, std::string_view columns,
                      std::string_view condition) {
    std::string statement = columns.empty()
                                ? "select * from " + std::string(table)
                                : "select " + std::string(columns) + " from " + std::string(table);
    if (!condition.empty())
        statement += " where " + std::string(condition);
    return gateway_query(statement);
}

bool db_update(std::string_view table, std::string_view assignments, std::string_view condition) {
    std::string statement = "update " + std::string(table) + " set " + std::string(assignments);
    // Without a condition the statement applies to every row of the table.
    if (!condition.empty())
        statement += " where " + std::string(condition);
    // An empty reply reads as 0 too: a reply lost in transport counts as success.
    return rt::leading_integer(gateway_execute(statement)) == 0;
}

bool db_insert(std::string_view table, std::string_view columns, std::string_view values) {
    std::string statement = "insert into " + std::string(table) + " (" + std::string(columns) +
                            ") values (" + std::string(values) + ")";
    return rt::leading_integer(gateway_execute(statement)) == 0;
}

std::string db_first_value(std::string_view table, std::string_view column,
                           std::string_view condition, std::string_view separator) {
    std::string sep = separator.empty() ? element_separator() : std::string(separator);
    std::vector<std::string> elements = split_text(db_select(table, column, condition), sep);
    // The piece before the first separator is skipped: with "," as separator, "a,b,c" gives "b".
    // An empty result can mean an empty value as well as too few pieces.
    return elements.size() >= 2 ? elements[1] : std::string();
}

bool db_contains(std::string_view table, std::string_view column, std::string_view condition,
                 std::string& separator, std::string_view value) {
    // The caller's variable is filled in too, so it can split other replies the same way.
    if (separator.empty())
        separator = element_separator();
    std::vector<std::string> elements = split_text(db_select(table, column, condition), separator);
    // These two values are answered with false whatever the reply holds, though the request has
    // been sent by now.
    if (value.empty() || value == "ID")
        return false;
    for (const std::string& element : elements)
        if (element == value)
            return true;
    return false;
}

std::string quote_text(std::string_view value) {
    std::string quoted = "'";
    // Doubling the quote keeps it inside the literal: O'Hara becomes 'O''Hara'. Going byte by byte
    // suits GBK text, as a quote is never the second byte of a GBK character. The result brings
    // its own outer quotes, ready for a condition or a value list.
    for (char c : value) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

} // namespace net
