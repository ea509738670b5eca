// The gateway's SQLite backend: read-only connections with an authorizer, limits and a
// progress handler that ends statements past their time or when the service stops.
#include "sqlite_gateway_database.h"

#include "published_tables.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace service {
namespace {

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
        {SQLITE_LIMIT_SQL_LENGTH, static_cast<int>(limits.statement_bytes)},
        {SQLITE_LIMIT_COLUMN, limits.max_columns},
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

bool only_blanks(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';')
            return false;
    return true;
}

} // namespace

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

SqliteGatewayDatabase::SqliteGatewayDatabase(std::filesystem::path file, GatewayLimits limits)
    : file_(std::move(file)), limits_(limits) {}

void SqliteGatewayDatabase::interrupt_all() {
    std::lock_guard lock(running_mutex_);
    stopping_ = true;
    for (sqlite3* db : running_)
        sqlite3_interrupt(db);
}

bool SqliteGatewayDatabase::register_running(sqlite3* db) {
    std::lock_guard lock(running_mutex_);
    if (stopping_)
        return false;
    running_.insert(db);
    return true;
}

void SqliteGatewayDatabase::unregister_running(sqlite3* db) {
    std::lock_guard lock(running_mutex_);
    running_.erase(db);
}

bool SqliteGatewayDatabase::run(std::string_view statement_utf8, GatewayReply& reply,
                                const std::function<void()>& about_to_run) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return false;
    }
    std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
    sqlite3_set_authorizer(db.get(), read_only_authorizer, nullptr);
    limit_statements(db.get(), limits_);
    // Registered until it is closed, so that interrupt_all() never reaches a closed connection.
    if (!register_running(db.get()))
        return false;
    struct Unregister {
        SqliteGatewayDatabase* database;
        sqlite3* db;
        ~Unregister() { database->unregister_running(db); }
    } unregister{this, db.get()};
    StatementWatch watch{std::chrono::steady_clock::now() + limits_.statement_time, &stopping_};
    sqlite3_progress_handler(db.get(), 200, interrupt_when_due, &watch);

    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.get(), statement_utf8.data(), static_cast<int>(statement_utf8.size()),
                           &prepared, &tail) != SQLITE_OK ||
        !prepared) {
        sqlite3_finalize(prepared);
        return false;
    }
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> query(prepared);
    // One statement only, and one that reads. The tail is read up to the statement's end, a
    // zero byte included, since the caller's text need not end in one.
    std::string_view rest(tail, statement_utf8.data() + statement_utf8.size() - tail);
    if (!only_blanks(rest) || !sqlite3_stmt_readonly(prepared))
        return false;

    const int columns = sqlite3_column_count(prepared);
    for (int column = 0; column < columns; ++column)
        reply.add_column(sqlite3_column_name(prepared, column));
    if (about_to_run)
        about_to_run();
    int step;
    while ((step = sqlite3_step(prepared)) == SQLITE_ROW && reply.start_row()) {
        for (int column = 0; column < columns; ++column) {
            const unsigned char* value = sqlite3_column_text(prepared, column);
            const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(prepared, column));
            if (!reply.add_value(reinterpret_cast<const char*>(value), value ? bytes : 0))
                return false;
        }
    }
    return step == SQLITE_DONE || step == SQLITE_ROW;
}

} // namespace service
