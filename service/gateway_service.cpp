#include "gateway_service.h"

#include "build_settings.h"
#include "net/gateway_codec.h"
#include "runtime/text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <sqlite3.h>

namespace service {
namespace {

constexpr const char* refused = "-1";

GatewayClock local_clock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return GatewayClock{local.tm_hour,        local.tm_min,     local.tm_sec,
                        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Lets a statement read the published tables and nothing else: no writes, no schema changes,
// no pragmas, no attached databases, no recursive queries, only the allowed functions.
int read_only_authorizer(void*, int action, const char* first, const char* second, const char*,
                         const char*) {
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_READ:
        return first && is_published_table(first) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return second && is_allowed_function(second) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// Bounds on what one statement may build. The program's own queries are a few hundred bytes
// and read short texts, so these leave them untouched.
void limit_statements(sqlite3* db, const GatewayLimits& limits) {
    struct Limit {
        int id, value;
    } const table[] = {
        {SQLITE_LIMIT_LENGTH, limits.value_bytes},
        {SQLITE_LIMIT_SQL_LENGTH, 64 * 1024},
        {SQLITE_LIMIT_COLUMN, 100},
        {SQLITE_LIMIT_EXPR_DEPTH, 100},
        {SQLITE_LIMIT_COMPOUND_SELECT, 20},
        {SQLITE_LIMIT_VDBE_OP, 25000},
        {SQLITE_LIMIT_FUNCTION_ARG, 8},
        {SQLITE_LIMIT_ATTACHED, 0},
        {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000},
        {SQLITE_LIMIT_VARIABLE_NUMBER, 10},
        {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
    };
    for (const Limit& limit : table)
        sqlite3_limit(db, limit.id, limit.value);
}

struct StatementWatch {
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool>* stopping;
};

// SQLite calls this every few hundred instructions; non-zero interrupts the statement. The
// stop flag is read here as well because an interrupt that comes before the first step is
// forgotten when the step begins.
int interrupt_when_due(void* context) {
    const auto* watch = static_cast<const StatementWatch*>(context);
    return watch->stopping->load() || std::chrono::steady_clock::now() >= watch->deadline;
}

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

bool only_blanks(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != ';')
            return false;
    return true;
}

} // namespace

bool is_published_table(std::string_view table) {
    return table == "sys";
}

bool is_allowed_function(std::string_view name) {
    static constexpr std::string_view allowed[] = {
        "abs",    "avg",       "coalesce", "count", "glob", "ifnull", "iif",     "instr", "length",
        "like",   "lower",     "ltrim",    "max",   "min",  "nullif", "replace", "round", "rtrim",
        "substr", "substring", "sum",      "total", "trim", "typeof", "upper",
    };
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return std::find(std::begin(allowed), std::end(allowed), lower) != std::end(allowed);
}

GatewayService::GatewayService(std::filesystem::path database, GatewayLimits limits)
    : database_(std::move(database)), limits_(limits) {}

void GatewayService::interrupt_all() {
    std::lock_guard lock(running_mutex_);
    stopping_ = true;
    for (sqlite3* db : running_)
        sqlite3_interrupt(db);
}

void GatewayService::set_statement_observer(std::function<void()> observer) {
    statement_observer_ = std::move(observer);
}

bool GatewayService::register_running(sqlite3* db) {
    std::lock_guard lock(running_mutex_);
    if (stopping_)
        return false;
    running_.insert(db);
    return true;
}

void GatewayService::unregister_running(sqlite3* db) {
    std::lock_guard lock(running_mutex_);
    running_.erase(db);
}

std::string GatewayService::server_time() const {
    GatewayClock now = local_clock();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return text;
}

bool GatewayService::prefix_is_fresh(std::string_view prefix_time) const {
    int hour = -1, minute = -1, second = -1;
    std::string copy(prefix_time);
    char tail = 0;
    if (std::sscanf(copy.c_str(), "%d:%d:%d%c", &hour, &minute, &second, &tail) != 3 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    GatewayClock now = local_clock();
    int difference = std::abs((hour * 3600 + minute * 60 + second) -
                              (now.hour * 3600 + now.minute * 60 + now.second));
    difference = std::min(difference, 86400 - difference); // around midnight
    return difference <= allowed_clock_skew_seconds;
}

std::string GatewayService::run_query(const std::string& statement_gbk) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(database_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return refused;
    }
    std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
    sqlite3_set_authorizer(db.get(), read_only_authorizer, nullptr);
    limit_statements(db.get(), limits_);
    // Registered until it is closed, so that interrupt_all() never reaches a closed connection.
    if (!register_running(db.get()))
        return refused;
    struct Unregister {
        GatewayService* gateway;
        sqlite3* db;
        ~Unregister() { gateway->unregister_running(db); }
    } unregister{this, db.get()};
    StatementWatch watch{std::chrono::steady_clock::now() + limits_.statement_time, &stopping_};
    sqlite3_progress_handler(db.get(), 200, interrupt_when_due, &watch);

    std::string statement_utf8 = rt::gbk_to_utf8(statement_gbk);
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.get(), statement_utf8.c_str(),
                           static_cast<int>(statement_utf8.size()), &prepared,
                           &tail) != SQLITE_OK ||
        !prepared) {
        sqlite3_finalize(prepared);
        return refused;
    }
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> query(prepared);
    // One statement only, and one that reads.
    if (!only_blanks(tail) || !sqlite3_stmt_readonly(prepared))
        return refused;

    const std::string columns_separator = net::column_separator();
    const int columns = sqlite3_column_count(prepared);
    std::string reply;
    for (int column = 0; column < columns; ++column) {
        if (column > 0)
            reply += columns_separator;
        reply += rt::utf8_to_gbk(sqlite3_column_name(prepared, column));
    }
    if (statement_observer_)
        statement_observer_();
    int step;
    int rows = 0;
    while ((step = sqlite3_step(prepared)) == SQLITE_ROW && rows++ < limits_.max_rows) {
        reply += net::element_separator();
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                reply += columns_separator;
            const unsigned char* value = sqlite3_column_text(prepared, column);
            if (value)
                reply += rt::utf8_to_gbk(reinterpret_cast<const char*>(value));
        }
        if (reply.size() > limits_.reply_bytes)
            return refused;
    }
    if (step != SQLITE_DONE && step != SQLITE_ROW)
        return refused;
    return reply;
}

std::string GatewayService::answer(std::string_view ac, std::string_view sql) {
    const std::vector<int> keys = net::parse_scrambler_keys(build_settings::scrambler_keys);
    std::optional<std::string> code = net::unscramble_text(ac, keys);
    if (!code)
        return refused;
    if (*code == "3")
        return server_time();
    if (*code != "2")
        return refused; // writes (1) and anything else
    std::optional<std::string> text = net::unscramble_text(sql, keys);
    if (!text)
        return refused;
    size_t marker = text->find(net::prefix_marker());
    if (marker == std::string::npos || !prefix_is_fresh(std::string_view(*text).substr(0, marker)))
        return refused;
    return run_query(text->substr(marker + net::prefix_marker().size()));
}

} // namespace service
