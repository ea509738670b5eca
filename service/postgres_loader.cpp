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

// What the gateway role may call in its database: an allow-list, the counterpart of the SQLite
// backend's. Every other function of the database is closed to everyone but superusers, so that
// nothing writes (large objects, the write-ahead log, transaction ids), nothing reads the
// server's settings, sessions or catalogs, and nothing builds large values from small
// arguments (format, repeat, lpad, rpad, replace, string_agg, array_fill, concatenation).
//
// Functions by signature: what the published tables' SELECTs use.
constexpr const char* allowed_functions[] = {
    "abs(bigint)",
    "abs(integer)",
    "abs(double precision)",
    "abs(numeric)",
    "avg(bigint)",
    "avg(integer)",
    "avg(double precision)",
    "avg(numeric)",
    "sum(bigint)",
    "sum(integer)",
    "sum(double precision)",
    "sum(numeric)",
    "max(bigint)",
    "max(integer)",
    "max(double precision)",
    "max(numeric)",
    "max(text)",
    "min(bigint)",
    "min(integer)",
    "min(double precision)",
    "min(numeric)",
    "min(text)",
    "count()",
    "count(\"any\")",
    "length(text)",
    "char_length(text)",
    "lower(text)",
    "upper(text)",
    "strpos(text, text)",
    "btrim(text)",
    "btrim(text, text)",
    "ltrim(text)",
    "ltrim(text, text)",
    "rtrim(text)",
    "rtrim(text, text)",
    "round(double precision)",
    "round(numeric)",
    "round(numeric, integer)",
    "substr(text, integer)",
    "substr(text, integer, integer)",
    "substring(text, integer)",
    "substring(text, integer, integer)",
    // The gateway cuts every value it reads to the value limit with this one.
    "left(text, integer)",
};
// Operators by name, on the types below: comparison, arithmetic and LIKE.
constexpr const char* allowed_operators[] = {
    "=", "<>", "<", "<=", ">", ">=", "+", "-", "*", "/", "%", "~~", "!~~", "~~*", "!~~*",
};
// The types of the published columns and of the constants a statement writes; the casts
// between them are allowed as well.
constexpr const char* allowed_types[] = {
    "text", "bigint", "integer", "smallint", "numeric", "double precision", "real", "boolean",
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
    // the catalogs and information schema, and every function, those made later included.
    bool close_the_database() {
        const std::string database = identifier(admin_.conn, database_);
        const std::string statements[] = {
            "revoke all on database " + database + " from public",
            "revoke all on schema public from public",
            "revoke select on all tables in schema pg_catalog from public",
            "revoke all on schema information_schema from public",
            "revoke execute on all routines in schema pg_catalog from public",
            "revoke execute on all routines in schema information_schema from public",
            "revoke execute on all routines in schema public from public",
            "alter default privileges revoke execute on routines from public",
        };
        for (const std::string& statement : statements)
            if (!execute(statement))
                return false;
        return true;
    }

    // The text array literal of a list: {"a","b"}, each element quoted.
    template <std::size_t count> static std::string array_of(const char* const (&values)[count]) {
        std::string array = "{";
        for (std::size_t i = 0; i < count; ++i) {
            array += i > 0 ? ",\"" : "\"";
            for (const char* c = values[i]; *c; ++c) {
                if (*c == '"' || *c == '\\')
                    array += '\\';
                array += *c;
            }
            array += '"';
        }
        return array + "}";
    }

    // Gives the role the functions of the allow-list and nothing else of pg_catalog's.
    bool grant_allowed_functions() {
        if (!execute("revoke execute on all routines in schema pg_catalog from " + role_))
            return false;
        Result allowed = query(
            "select p.oid::pg_catalog.regprocedure::text from pg_catalog.pg_proc p "
            "where p.pronamespace = 'pg_catalog'::pg_catalog.regnamespace and ("
            "p.oid = any($1::text[]::pg_catalog.regprocedure[]) "
            "or p.oid in (select o.oprcode from pg_catalog.pg_operator o "
            "  where o.oprname = any($2::text[]) "
            "  and (o.oprleft = 0 or o.oprleft = any($3::text[]::pg_catalog.regtype[])) "
            "  and o.oprright = any($3::text[]::pg_catalog.regtype[])) "
            "or p.oid in (select c.castfunc from pg_catalog.pg_cast c "
            "  where c.castsource = any($3::text[]::pg_catalog.regtype[]) "
            "  and c.casttarget = any($3::text[]::pg_catalog.regtype[]))) "
            "order by 1",
            {array_of(allowed_functions), array_of(allowed_operators), array_of(allowed_types)});
        if (!allowed)
            return false;
        for (int row = 0; row < PQntuples(allowed.get()); ++row)
            if (!execute(std::string("grant execute on routine ") +
                         PQgetvalue(allowed.get(), row, 0) + " to " + role_))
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
            // A statement that only reads waits for a lock only while the loader replaces the
            // tables; it gives up within its statement time.
            {"lock_timeout", std::to_string(statement_ms) + "ms"},
            {"idle_in_transaction_session_timeout", std::to_string(statement_ms * 10) + "ms"},
            // Sessions left idle (the gateway drops its own long before) end by themselves.
            {"idle_session_timeout", std::to_string(idle_session_timeout.count()) + "s"},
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
                "nobypassrls connection limit " +
                std::to_string(connection_limit(load_)) + " password " + password,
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
        return grant_allowed_functions();
    }

    const PostgresLoad& load_;
    std::unique_ptr<sqlite3, SqliteCloser> sqlite_;
    Connection admin_;
    std::string database_, role_, schema_, error_;
};

} // namespace

int connection_limit(const PostgresLoad& load) {
    return load.copies * (load.pool + 1);
}

std::string load_into_postgres(const PostgresLoad& load) {
    return Loader(load).run();
}

} // namespace service
