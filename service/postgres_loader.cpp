// Copies the published tables from SQLite to PostgreSQL and sets up the gateway's read-only
// role, with the nearest PostgreSQL counterparts of the SQLite gateway's bounds.
#include "postgres_loader.h"

#include "published_tables.h"

#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace service {
namespace {

// Functions closed to everyone but superusers in the gateway's database. Functions that need
// a superuser or a role of the server's files already (pg_read_file, pg_ls_dir, lo_import)
// stay so: the gateway role is given none of those roles.
constexpr const char* closed_functions[] = {
    // Hold a connection doing nothing until the statement time ends.
    "pg_sleep(double precision)",
    "pg_sleep_for(interval)",
    "pg_sleep_until(timestamp with time zone)",
    // Make values of up to a gigabyte from small arguments.
    "repeat(text, integer)",
    "lpad(text, integer)",
    "lpad(text, integer, text)",
    "rpad(text, integer)",
    "rpad(text, integer, text)",
    // Change the session's settings, its statement timeout among them.
    "set_config(text, text, boolean)",
    // End or interrupt another connection of the same role: another family's statement.
    "pg_cancel_backend(integer)",
    "pg_terminate_backend(integer, bigint)",
    // Reach other sessions.
    "pg_notify(text, text)",
};

struct Connection {
    PGconn* conn = nullptr;
    ~Connection() { PQfinish(conn); }
};

struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string identifier(PGconn* conn, const std::string& name) {
    char* quoted = PQescapeIdentifier(conn, name.c_str(), name.size());
    std::string text = quoted ? quoted : "";
    PQfreemem(quoted);
    return text;
}

std::string literal(PGconn* conn, const std::string& value) {
    char* quoted = PQescapeLiteral(conn, value.c_str(), value.size());
    std::string text = quoted ? quoted : "";
    PQfreemem(quoted);
    return text;
}

// The PostgreSQL column type whose text output is SQLite's for the same values, by SQLite's
// rules for a declared type's affinity; nothing for blobs, numerics and undeclared columns,
// whose text the two write differently.
std::optional<std::string> postgres_type(std::string declared) {
    std::transform(declared.begin(), declared.end(), declared.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    auto has = [&declared](const char* part) { return declared.find(part) != std::string::npos; };
    if (has("INT"))
        return "bigint";
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return "text";
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return "double precision";
    return std::nullopt;
}

class Loader {
  public:
    explicit Loader(const PostgresLoad& load) : load_(load) {}

    std::string run() {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(load_.sqlite_file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(raw);
            return "cannot open " + load_.sqlite_file.string();
        }
        sqlite_.reset(raw);
        admin_.conn = PQconnectdb(load_.admin_address.c_str());
        if (PQstatus(admin_.conn) != CONNECTION_OK)
            return std::string("cannot connect: ") + PQerrorMessage(admin_.conn);
        // "Schema does not exist, skipping" and the like are expected on a first load.
        PQsetNoticeProcessor(
            admin_.conn, [](void*, const char*) {}, nullptr);
        const std::string client_encoding = "set client_encoding = 'UTF8'";
        if (!execute(client_encoding) || !check_admin() || !execute("begin") ||
            !close_the_database() || !create_role() || !load_tables() || !set_up_role() ||
            !execute("commit"))
            return error_;
        return "";
    }

  private:
    bool execute(const std::string& sql) { return execute(sql, {}); }

    bool execute(const std::string& sql, const std::vector<std::optional<std::string>>& values) {
        return query(sql, values) != nullptr;
    }

    // Null on failure, with error_ set.
    Result query(const std::string& sql,
                 const std::vector<std::optional<std::string>>& values = {}) {
        std::vector<const char*> parameters;
        for (const auto& value : values)
            parameters.push_back(value ? value->c_str() : nullptr);
        Result result(PQexecParams(admin_.conn, sql.c_str(), static_cast<int>(parameters.size()),
                                   nullptr, parameters.data(), nullptr, nullptr, 0));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error_ = PQerrorMessage(admin_.conn);
            return nullptr;
        }
        return result;
    }

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool check_admin() {
        Result me = query("select rolsuper, current_user, current_database() from pg_roles "
                          "where rolname = current_user");
        if (!me)
            return false;
        if (PQntuples(me.get()) != 1 || std::string(PQgetvalue(me.get(), 0, 0)) != "t")
            return fail("the address must be a superuser's: the role's temp file limit and the "
                        "closed catalogs and functions need one");
        if (load_.gateway_role == PQgetvalue(me.get(), 0, 1))
            return fail("the gateway role must not be the loading role");
        database_ = PQgetvalue(me.get(), 0, 2);
        role_ = identifier(admin_.conn, load_.gateway_role);
        schema_ = identifier(admin_.conn, published_schema);
        return !role_.empty() && !schema_.empty();
    }

    // Closes everything in the database to PUBLIC: connecting, temp tables, the public schema,
    // the catalogs and information schema, and the functions of the closed list.
    bool close_the_database() {
        const std::string database = identifier(admin_.conn, database_);
        std::vector<std::string> statements = {
            "revoke all on database " + database + " from public",
            "revoke all on schema public from public",
            "revoke select on all tables in schema pg_catalog from public",
            "revoke all on schema information_schema from public",
        };
        for (const char* function : closed_functions)
            statements.push_back(std::string("revoke execute on function pg_catalog.") + function +
                                 " from public");
        for (const std::string& statement : statements)
            if (!execute(statement))
                return false;
        return true;
    }

    bool load_tables() {
        if (!execute("drop schema if exists " + schema_ + " cascade") ||
            !execute("create schema " + schema_))
            return false;
        for (std::string_view table : published_tables())
            if (!load_table(std::string(table)))
                return false;
        return true;
    }

    bool load_table(const std::string& table) {
        sqlite3_stmt* raw = nullptr;
        const std::string columns_sql = "select name, type from pragma_table_info(?)";
        sqlite3_prepare_v2(sqlite_.get(), columns_sql.c_str(), -1, &raw, nullptr);
        Statement columns(raw);
        sqlite3_bind_text(raw, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        std::string definition;
        int count = 0;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
            const char* declared = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
            std::optional<std::string> type = postgres_type(declared ? declared : "");
            if (!type)
                return fail("column " + name + " of " + table + " is declared \"" +
                            (declared ? declared : "") +
                            "\": only integer, real and text columns read the same in both");
            definition += (count++ > 0 ? ", " : "") + identifier(admin_.conn, name) + " " + *type;
        }
        if (count == 0)
            return true; // not in this database: the gateway then finds no such table
        const std::string target = schema_ + "." + identifier(admin_.conn, table);
        if (!execute("create table " + target + " (" + definition + ")") ||
            !execute("grant select on " + target + " to " + role_))
            return false;

        std::string insert = "insert into " + target + " values (";
        for (int column = 1; column <= count; ++column)
            insert += (column > 1 ? ", $" : "$") + std::to_string(column);
        insert += ")";
        const std::string rows_sql = "select * from \"" + table + "\"";
        raw = nullptr;
        sqlite3_prepare_v2(sqlite_.get(), rows_sql.c_str(), -1, &raw, nullptr);
        Statement rows(raw);
        while (raw && sqlite3_step(raw) == SQLITE_ROW) {
            std::vector<std::optional<std::string>> values;
            for (int column = 0; column < count; ++column) {
                switch (sqlite3_column_type(raw, column)) {
                case SQLITE_NULL:
                    values.emplace_back();
                    break;
                case SQLITE_FLOAT: {
                    // Seventeen digits carry every double exactly.
                    char text[64];
                    std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(raw, column));
                    values.emplace_back(text);
                    break;
                }
                case SQLITE_BLOB:
                    return fail("a value in " + table + " is a blob");
                default:
                    values.emplace_back(
                        reinterpret_cast<const char*>(sqlite3_column_text(raw, column)));
                }
            }
            if (!execute(insert, values))
                return false;
        }
        return true;
    }

    bool create_role() {
        Result exists = query("select 1 from pg_roles where rolname = $1", {load_.gateway_role});
        return exists && (PQntuples(exists.get()) > 0 || execute("create role " + role_));
    }

    bool set_up_role() {
        std::string password = "null";
        if (!load_.gateway_password.empty()) {
            // Only the verifier reaches the server, so no statement log ever holds the password.
            char* verifier = PQencryptPasswordConn(admin_.conn, load_.gateway_password.c_str(),
                                                   load_.gateway_role.c_str(), "scram-sha-256");
            if (!verifier)
                return fail(std::string("cannot encrypt the password: ") +
                            PQerrorMessage(admin_.conn));
            password = literal(admin_.conn, verifier);
            PQfreemem(verifier);
        }
        Result memberships = query("select m.roleid::regrole::text from pg_auth_members m "
                                   "join pg_roles r on r.oid = m.member where r.rolname = $1",
                                   {load_.gateway_role});
        if (!memberships)
            return false;
        for (int row = 0; row < PQntuples(memberships.get()); ++row)
            if (!execute(std::string("revoke ") + PQgetvalue(memberships.get(), row, 0) + " from " +
                         role_))
                return false;

        const long long statement_ms = std::max<long long>(1, load_.limits.statement_time.count());
        struct Setting {
            const char* name;
            std::string value;
        } const settings[] = {
            {"default_transaction_read_only", "on"},
            {"search_path", published_schema},
            {"statement_timeout", std::to_string(statement_ms) + "ms"},
            {"idle_in_transaction_session_timeout", std::to_string(statement_ms * 10) + "ms"},
            // Sorts and hashes past this go to temp files, which the next setting bounds.
            {"work_mem", "4MB"},
            // Only a superuser may change this one: the role cannot raise it.
            {"temp_file_limit", "64MB"},
            {"client_connection_check_interval", "1s"},
        };
        const std::string database = identifier(admin_.conn, database_);
        std::vector<std::string> statements = {
            "alter role " + role_ +
                " with login nosuperuser nocreatedb nocreaterole noinherit noreplication "
                "nobypassrls connection limit 50 password " +
                password,
            "alter role " + role_ + " reset all",
            "grant connect on database " + database + " to " + role_,
            "grant usage on schema " + schema_ + " to " + role_,
        };
        for (const Setting& setting : settings)
            statements.push_back("alter role " + role_ + " set " + setting.name + " = " +
                                 literal(admin_.conn, setting.value));
        for (const std::string& statement : statements)
            if (!execute(statement))
                return false;
        return true;
    }

    const PostgresLoad& load_;
    std::unique_ptr<sqlite3, SqliteCloser> sqlite_;
    Connection admin_;
    std::string database_, role_, schema_, error_;
};

} // namespace

std::string load_into_postgres(const PostgresLoad& load) {
    return Loader(load).run();
}

} // namespace service
