// The gateway's PostgreSQL backend: each statement is parsed on its own (one statement only),
// described, and run wrapped in a query that caps every value and the number of rows, in
// single-row mode so that rows stream into the shared reply builder. The connection's own
// settings bound time and forbid writes; it is reset after each statement.
#include "postgres_gateway_database.h"

#include "postgres_loader.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <poll.h>

namespace service {
namespace {

// PostgreSQL's type numbers for the types whose text SQLite writes differently.
constexpr Oid bool_type = 16;
constexpr Oid float4_type = 700;
constexpr Oid float8_type = 701;

// How long a wait on the server lasts between looks at the stop flag.
constexpr int poll_interval_ms = 100;
// The server ends a statement at the statement time; the gateway gives up on it this much
// later in case the server never does (a pooler between them that drops session settings).
constexpr auto server_grace = std::chrono::seconds(1);
// An idle session is kept this long at most: half the server's idle_session_timeout.
constexpr auto longest_idle = idle_session_timeout / 2;

struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

std::optional<std::map<std::string, std::string>> parse_address(const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    // libpq's message may quote part of the address, the password among it: never shown.
    PQfreemem(error);
    if (!options)
        return std::nullopt;
    std::map<std::string, std::string> values;
    for (PQconninfoOption* option = options; option->keyword; ++option)
        if (option->val && *option->val)
            values[option->keyword] = option->val;
    PQconninfoFree(options);
    return values;
}

// The session settings the gateway adds to the address's own "options". They hold for the
// whole session, since DISCARD ALL after each statement goes back to them.
std::string session_options(const std::string& given, const GatewayLimits& limits) {
    const long long statement_ms = std::max<long long>(1, limits.statement_time.count());
    std::string options = given;
    options += " -c statement_timeout=" + std::to_string(statement_ms);
    options += " -c default_transaction_read_only=on";
    options += " -c lock_timeout=" + std::to_string(statement_ms);
    options += " -c idle_in_transaction_session_timeout=" + std::to_string(statement_ms * 10);
    options += " -c idle_session_timeout=" +
               std::to_string(std::chrono::milliseconds(idle_session_timeout).count());
    // A statement whose gateway gave up on it ends when the server sees the socket closed.
    options += " -c client_connection_check_interval=1000";
    return options;
}

PGconn* connect(const std::string& connection, const GatewayLimits& limits,
                const std::string& password) {
    std::optional<std::map<std::string, std::string>> given = parse_address(connection);
    if (!given)
        return nullptr;
    const std::string options = session_options((*given)["options"], limits);
    // Later keywords win over what the address says: the address's options are kept above,
    // and the reply is built from UTF-8.
    std::vector<const char*> keywords{"dbname", "client_encoding", "options"};
    std::vector<const char*> values{connection.c_str(), "UTF8", options.c_str()};
    if (!given->count("connect_timeout")) {
        keywords.push_back("connect_timeout");
        values.push_back("5");
    }
    // A password from a file of the service's (a systemd credential), never from the address.
    if (!password.empty()) {
        keywords.push_back("password");
        values.push_back(password.c_str());
    }
    if (!given->count("application_name")) {
        keywords.push_back("application_name");
        values.push_back("lanmei-service");
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

void cancel_statement(PGconn* conn) {
    PGcancel* cancel = PQgetCancel(conn);
    if (!cancel)
        return;
    char error[256];
    PQcancel(cancel, error, sizeof error);
    PQfreeCancel(cancel);
}

// Results of the commands sent on one connection, read without blocking past the stop flag
// or the deadline. Once either cuts a wait short, the statement is cancelled and the
// connection is not used again.
class Exchange {
  public:
    Exchange(PGconn* conn, const std::atomic<bool>& stopping,
             std::chrono::steady_clock::time_point deadline)
        : conn_(conn), stopping_(stopping), deadline_(deadline) {}

    // The next result of the command sent last; null at its end or when cut short.
    Result next() {
        if (broken_ || !wait_until_ready())
            return nullptr;
        return Result(PQgetResult(conn_));
    }
    // Reads what is left of the command sent last; false when cut short.
    bool drain() {
        while (Result result = next()) {
        }
        return !broken_;
    }
    bool broken() const { return broken_; }

  private:
    bool wait_until_ready() {
        while (PQisBusy(conn_)) {
            if (stopping_ || std::chrono::steady_clock::now() >= deadline_) {
                cancel_statement(conn_);
                broken_ = true;
                return false;
            }
            pollfd socket{PQsocket(conn_), POLLIN, 0};
            const int polled = poll(&socket, 1, poll_interval_ms);
            if ((polled < 0 && errno != EINTR) || (polled > 0 && !PQconsumeInput(conn_))) {
                broken_ = true;
                return false;
            }
        }
        return true;
    }

    PGconn* conn_;
    const std::atomic<bool>& stopping_;
    std::chrono::steady_clock::time_point deadline_;
    bool broken_ = false;
};

// The statement without trailing blanks and semicolons, which SQLite takes as well.
std::string_view without_trailing_blanks(std::string_view statement) {
    std::size_t end = statement.find_last_not_of(" \t\r\n;");
    return end == std::string_view::npos ? std::string_view() : statement.substr(0, end + 1);
}

// The statement as the subquery of one that writes each column as its type's text, cut to one
// character past the value limit, and stops after the row limit: the server never sends the
// gateway more than that, whatever the statement makes. A statement that is not a query
// (SHOW, EXPLAIN, a write) cannot stand in the subquery and is refused.
std::string capped_query(std::string_view statement, int columns, const GatewayLimits& limits) {
    std::string select, names;
    for (int column = 1; column <= columns; ++column) {
        const std::string name = "c" + std::to_string(column);
        select += (column > 1 ? ", " : "") + std::string("pg_catalog.left(") + name +
                  "::pg_catalog.text, " + std::to_string(limits.value_bytes + 1) + ")";
        names += (column > 1 ? ", " : "") + name;
    }
    return "select " + select + " from (\n" + std::string(statement) + "\n) as gateway_rows(" +
           names + ") limit " + std::to_string(limits.max_rows);
}

// SQLite writes a real with 15 significant digits and always with a decimal point ("3.0",
// "1.0e+20", "Inf"), and keeps no NaN; the same data answers with the same bytes here.
std::string real_as_sqlite_writes_it(const char* text) {
    if (std::strcmp(text, "NaN") == 0)
        return "";
    if (std::strcmp(text, "Infinity") == 0)
        return "Inf";
    if (std::strcmp(text, "-Infinity") == 0)
        return "-Inf";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", std::strtod(text, nullptr));
    std::string written = buffer;
    if (written.find('.') == std::string::npos) {
        const std::size_t exponent = written.find('e');
        written.insert(exponent == std::string::npos ? written.size() : exponent, ".0");
    }
    return written;
}

// A value's text for the reply: as SQLite writes the same value, for the types where the two
// differ; PostgreSQL's own text otherwise.
void add_value(GatewayReply& reply, Oid type, const char* text, std::size_t bytes, bool& fits) {
    std::string rewritten;
    if (type == float4_type || type == float8_type)
        rewritten = *text ? real_as_sqlite_writes_it(text) : "";
    else if (type == bool_type)
        rewritten = *text == 't' ? "1" : *text == 'f' ? "0" : "";
    else {
        fits = reply.add_value(text, bytes);
        return;
    }
    fits = reply.add_value(rewritten.data(), rewritten.size());
}

} // namespace

bool is_postgres_address(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::optional<std::string> describe_postgres_address(const std::string& connection) {
    std::optional<std::map<std::string, std::string>> given = parse_address(connection);
    if (!given)
        return std::nullopt;
    auto value = [&given](const char* keyword, const char* otherwise) {
        auto found = given->find(keyword);
        return found == given->end() ? std::string(otherwise) : found->second;
    };
    return "database " + value("dbname", "(the user's)") + " on host " +
           value("host", "(libpq's default)") + " port " + value("port", "5432") + " as user " +
           value("user", "(the process's)");
}

bool postgres_address_has_password(const std::string& connection) {
    std::optional<std::map<std::string, std::string>> given = parse_address(connection);
    return given && given->count("password");
}

PostgresGatewayDatabase::PostgresGatewayDatabase(std::string connection, GatewayLimits limits,
                                                 std::size_t pool_size, std::string password)
    : connection_(std::move(connection)), password_(std::move(password)), limits_(limits),
      pool_(std::make_unique<PostgresSessionPool>(
          [this] { return connect(connection_, limits_, password_); }, pool_size, longest_idle)) {
    // Sessions opened before the first families arrive: a crowd at once would otherwise wait
    // for the server to start a session (and check a password) for each of its statements.
    pool_->fill();
}

PostgresGatewayDatabase::~PostgresGatewayDatabase() = default;

std::optional<DatabaseSessions> PostgresGatewayDatabase::sessions() const {
    const PostgresSessionPool::Use use = pool_->use();
    return DatabaseSessions{use.size, use.open, use.in_use};
}

void PostgresGatewayDatabase::interrupt_all() {
    // Every statement in flight looks at the flag between its waits on the server and cancels
    // itself, so no connection is reached from another thread; statements waiting for a
    // session give up.
    stopping_ = true;
}

bool PostgresGatewayDatabase::run(std::string_view statement_utf8, GatewayReply& reply,
                                  const std::function<void()>& about_to_run) {
    const std::string statement(without_trailing_blanks(statement_utf8));
    if (statement.empty() || statement.find('\0') != std::string::npos || stopping_)
        return false;
    // One deadline for waiting for a session and for the statement: the answer comes within
    // the statement time and the grace, however busy the pool is.
    const auto deadline = std::chrono::steady_clock::now() + limits_.statement_time + server_grace;
    PGconn* conn = pool_->take(deadline, stopping_);
    if (!conn)
        return false;
    Exchange exchange(conn, stopping_, deadline);
    bool answered = false;
    // False while a command's results are still to be read.
    bool settled = true;
    [&] {
        // Parsed on its own, as one statement: "select 1; drop table sys" is refused here.
        settled = false;
        if (!PQsendPrepare(conn, "", statement.c_str(), 0, nullptr))
            return;
        Result prepared = exchange.next();
        if (!(settled = exchange.drain()) || !prepared ||
            PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            return;
        settled = false;
        if (!PQsendDescribePrepared(conn, ""))
            return;
        Result described = exchange.next();
        if (!(settled = exchange.drain()) || !described ||
            PQresultStatus(described.get()) != PGRES_COMMAND_OK)
            return;
        const int columns = PQnfields(described.get());
        if (columns < 1 || columns > limits_.max_columns)
            return;
        std::vector<Oid> types(columns);
        for (int column = 0; column < columns; ++column) {
            reply.add_column(PQfname(described.get(), column));
            types[column] = PQftype(described.get(), column);
        }
        if (about_to_run)
            about_to_run();
        const std::string query = capped_query(statement, columns, limits_);
        settled = false;
        if (!PQsendQueryParams(conn, query.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
            !PQsetSingleRowMode(conn))
            return;
        bool fits = true;
        while (Result row = exchange.next()) {
            const ExecStatusType status = PQresultStatus(row.get());
            if (status == PGRES_TUPLES_OK) {
                answered = true;
            } else if (status != PGRES_SINGLE_TUPLE || PQnfields(row.get()) != columns) {
                return;
            } else if (reply.start_row()) {
                for (int column = 0; column < columns && fits; ++column)
                    add_value(reply, types[column], PQgetvalue(row.get(), 0, column),
                              static_cast<std::size_t>(PQgetlength(row.get(), 0, column)), fits);
                // A reply past its bound is refused at once; the rows left are not read.
                if (!fits) {
                    cancel_statement(conn);
                    return;
                }
            }
        }
        settled = !exchange.broken();
    }();
    // A connection is kept only when every result was read and the session is reset: settings
    // a statement changed, and anything else a session holds, are gone before the next one.
    bool reusable = false;
    if (settled && !stopping_ && PQstatus(conn) == CONNECTION_OK &&
        PQtransactionStatus(conn) == PQTRANS_IDLE) {
        Result reset(PQexec(conn, "discard all"));
        reusable = reset && PQresultStatus(reset.get()) == PGRES_COMMAND_OK;
    }
    pool_->give_back(conn, reusable);
    return answered;
}

} // namespace service
