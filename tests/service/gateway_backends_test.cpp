// The gateway on every database it reads: the SQLite file, and PostgreSQL (a server of the
// test's own, filled from the same SQLite file by lanmei-load-postgresql). Every table runs on
// both: the same statements get the same bytes back, and the same refusals, or, where a row
// says so, an answer within the gateway's bounds.
#include "build_settings.h"
#include "content_service.h"
#include "gateway_service.h"
#include "net/gateway_codec.h"
#include "open_gateway_database.h"
#include "runtime/text.h"
#include "support/gateway_request.h"
#include "support/loopback.h"
#include "support/postgres_server.h"
#include "support/stop_child.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

enum class Backend { sqlite, postgresql };

constexpr const char* gateway_role = "lanmei_gateway";
constexpr const char* gateway_database = "gateway";

// The published table with every column type the loader carries, a NULL, a quote and a
// Chinese text; beside it a table the gateway does not publish.
void create_fixture(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const int created = sqlite3_exec(
        db,
        "create table sys (版本 text, 下载地址 text, 大小 integer, 评分 real);"
        "insert into sys values ('3.0', 'http://host/lmwz/lanmei-update.zip', 1048576, 4.5);"
        "insert into sys values (null, 'it''s 旧版', -7, 0.1);"
        "insert into sys values ('2.9', '', 0, 1e20);"
        "create table secrets (value text); insert into secrets values ('hidden');",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (created != SQLITE_OK)
        throw std::runtime_error("cannot create the fixture database");
}

// The fixture in both databases, made once for the whole program: the PostgreSQL server
// starts on first use and stops when the program ends.
class Fixture {
  public:
    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }
    fs::path sqlite_file() const { return folder_.path() / "lanmei.sqlite"; }

    // The gateway role's address, the fixture loaded; throws when the server cannot start.
    const std::string& postgres_address() {
        if (postgres_address_.empty())
            start_postgres();
        return postgres_address_;
    }
    testsupport::PostgresServer& server() { return *server_; }

    // Whether, within `bound`, no session of the gateway role runs a statement.
    bool role_goes_idle(std::chrono::milliseconds bound) {
        const auto give_up_at = std::chrono::steady_clock::now() + bound;
        const std::string busy = "select count(*) from pg_stat_activity where usename = '" +
                                 std::string(gateway_role) + "' and state = 'active'";
        while (server_->query_as_admin(gateway_database, busy) != "0") {
            if (std::chrono::steady_clock::now() > give_up_at)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // What a statement that writes would change, as one text: on SQLite the file's bytes; on
    // PostgreSQL the number of large objects, the position of the write-ahead log, the next
    // transaction id and the published rows, read as the superuser.
    std::string database_state(Backend backend) {
        if (backend == Backend::sqlite)
            return testsupport::read_bytes(sqlite_file());
        return server_
            ->query_as_admin(
                gateway_database,
                "select concat_ws(' | ', "
                "(select count(*) from pg_largeobject_metadata), "
                "pg_current_wal_lsn(), "
                "pg_snapshot_xmax(pg_current_snapshot()), "
                "(select string_agg(s::text, ';' order by s::text) from lanmei.sys s))")
            .value_or("(cannot read the state)");
    }
    const std::string& gateway_password() const { return gateway_password_; }

  private:
    Fixture() { create_fixture(sqlite_file()); }

    void start_postgres() {
        server_ = std::make_unique<testsupport::PostgresServer>();
        // The loader as operators run it.
        const testsupport::PostgresServer::GatewayDatabase loaded = server_->load_gateway_database(
            LANMEI_LOAD_POSTGRESQL, sqlite_file(), gateway_database, gateway_role);
        gateway_password_ = loaded.password;
        // A table in the published schema that is not published: only its owner reads it.
        if (!server_->run_as_admin(gateway_database,
                                   "create table lanmei.secrets (value text);"
                                   "insert into lanmei.secrets values ('hidden')"))
            throw std::runtime_error("cannot add the unpublished table");
        // The load left dead rows in the catalogs (it rewrote every function's grants), which
        // the first statements to read them would prune, writing to the log: vacuumed now.
        if (!server_->run_as_admin(gateway_database, "vacuum"))
            throw std::runtime_error("cannot vacuum the gateway's database");
        postgres_address_ = loaded.address;
    }

    testsupport::TempDir folder_;
    std::unique_ptr<testsupport::PostgresServer> server_;
    std::string gateway_password_;
    std::string postgres_address_;
};

// The content service on a free loopback port with the gateway over one backend.
class ServiceWithGateway {
  public:
    ServiceWithGateway(const std::string& location, service::GatewayLimits limits,
                       std::size_t database_pool = service::default_database_pool)
        : gateway(service::open_gateway_database(location, limits, database_pool), limits) {
        service::ServiceOptions options;
        options.root = root.path();
        options.port = 0;
        content = std::make_unique<service::ContentService>(options);
        content->set_gateway(
            [this](std::string_view ac, std::string_view sql) { return gateway.answer(ac, sql); },
            [this] { gateway.interrupt_all(); });
        if (!content->start())
            throw std::runtime_error("the content service could not start");
    }
    // The gateway's reply as GBK bytes turned to UTF-8, or a note that none came.
    std::string ask(const std::string& statement) const {
        httplib::Client client("127.0.0.1", content->port());
        auto reply = client.Post(testsupport::gateway_query_target(statement));
        return reply ? rt::gbk_to_utf8(reply->body) : "(no answer)";
    }

    testsupport::TempDir root;
    service::GatewayService gateway;
    std::unique_ptr<service::ContentService> content;
};

class GatewayBackendTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::postgresql && testsupport::PostgresServer::programs().empty())
            GTEST_SKIP() << "PostgreSQL's server programs (package postgresql-15) are not "
                            "installed";
    }
    std::unique_ptr<ServiceWithGateway> start(service::GatewayLimits limits = {}) {
        const std::string location = GetParam() == Backend::sqlite
                                         ? Fixture::shared().sqlite_file().string()
                                         : Fixture::shared().postgres_address();
        return std::make_unique<ServiceWithGateway>(location, limits);
    }
};

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

// "(values(1),(2),...,(10)) NAME"
std::string ten_rows(const std::string& name) {
    std::string rows = "(values";
    for (int i = 1; i <= 10; ++i)
        rows += (i > 1 ? ",(" : "(") + std::to_string(i) + ")";
    return rows + ") " + name;
}

// A cross join of `count` ten-row lists: 10^count rows from a short statement.
std::string cross_join(int count) {
    std::string from;
    for (int i = 0; i < count; ++i)
        from += (i > 0 ? ", " : "") + ten_rows("t" + std::to_string(i));
    return from;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Backends, GatewayBackendTest,
                         ::testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

TEST_P(GatewayBackendTest, PublishedRowsComeBackByteForByte) {
    auto service = start();
    struct Case {
        const char* statement;
        const char* reply;
    } cases[] = {
        {"select 版本,下载地址 from sys where 版本 = '3.0'",
         "版本々下载地址々☆3.0々http://host/lmwz/lanmei-update.zip"},
        {"select * from sys order by 大小",
         "版本々下载地址々大小々评分"
         "々☆々it's 旧版々-7々0.1"
         "々☆2.9々々0々1.0e+20"
         "々☆3.0々http://host/lmwz/lanmei-update.zip々1048576々4.5"},
        {"select 评分 * 3 as 三倍, 大小 / 2 as 一半 from sys order by 大小;",
         "三倍々一半々☆0.3々-3々☆3.0e+20々0々☆13.5々524288"},
        {"select 版本 = '3.0' as 是 from sys order by 大小", "是々☆々☆0々☆1"},
        {"select 版本 from sys where 版本 is null", "版本々☆"},
        {"select 版本 from sys where 大小 > 1e9", "版本"},
        {"select upper(substr(下载地址, 1, 4)) as 前缀, length(版本) as 长度 from sys "
         "where 版本 like '3%'",
         "前缀々长度々☆HTTP々3"},
        {"select count(*) as 行数, coalesce(null, trim(' a ')) as 值 from sys", "行数々值々☆3々a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service->ask(c.statement), c.reply) << c.statement;
}

// Each row must come back in time, refused or, on a database marked "bounded", with an answer
// within the gateway's bounds; and the database is the same afterwards, down to its
// write-ahead log and its transaction ids.
TEST_P(GatewayBackendTest, HostileStatementsAreRefusedOrBoundedAndChangeNothing) {
    service::GatewayLimits limits;
    auto service = start(limits);
    // The statement time, the gateway's second of grace and room for a busy machine.
    const auto answer_bound = limits.statement_time + std::chrono::seconds(2);
    const std::string state_before = Fixture::shared().database_state(GetParam());
    std::string doubling = "'x'";
    for (int i = 0; i < 20; ++i)
        doubling = "replace(" + doubling + ", 'x', 'xx')"; // 2^20 bytes from a short statement
    std::string wide = "'x'";
    for (int i = 0; i < 3; ++i)
        wide = "replace(" + wide + ", 'x', 'xxxxxxxx')"; // 512 bytes a row
    enum Outcome { refused, bounded };
    struct Case {
        const char* what;
        std::string statement;
        Outcome on_sqlite = refused, on_postgresql = refused;
    } cases[] = {
        // PostgreSQL's planner joins the two filtered lists first and finds no row at once.
        {"rows that are never output, from a cross join",
         "select 1 from " + cross_join(10) + " where t0.column1 + t9.column1 < 0", refused,
         bounded},
        {"a count over a cross join", "select count(*) from " + cross_join(10)},
        {"an ordered cross join", "select t0.column1 from " + cross_join(8) + " order by 1 desc"},
        {"zeroblob", "select hex(zeroblob(20000000))"},
        {"randomblob", "select randomblob(1000000000)"},
        {"printf with a huge width", "select printf('%.*c', 1000000000, 'x')"},
        // PostgreSQL builds these values without looking at its statement time, and would run
        // on for seconds past the gateway's answer.
        {"format with a huge width", "select length(format('%900000000s', 'x'))"},
        {"a gigabyte from repeat", "select length(repeat('x', 900000000))"},
        {"a gigabyte from lpad", "select length(lpad('x', 900000000))"},
        {"a gigabyte from rpad", "select length(rpad('x', 900000000, 'y'))"},
        {"a huge array from array_fill", "select cardinality(array_fill(1, array[200000000]))"},
        {"a value past the length limit", "select " + doubling},
        {"a reply past its size limit", "select " + wide + " from " + cross_join(4)},
        // PostgreSQL cannot refuse recursion or depth, but the row limit and the statement
        // time end them.
        {"a recursive query without end",
         "with recursive c(x) as (select 1 union all select x + 1 from c) select x from c", refused,
         bounded},
        {"a deeply nested expression", "select " + repeated("1+", 300) + "1", refused, bounded},
        {"loading an extension", "select load_extension('/tmp/x.so')"},
        {"sleeping", "select pg_sleep(30)"},
        {"sleeping for an interval", "select pg_sleep_for('30 seconds')"},
        {"a huge series", "select count(*) from generate_series(1, 10000000000)"},
        {"a huge series in order", "select x from generate_series(1, 100000000) x order by x desc"},
        {"a huge text from a series",
         "select length(string_agg('x', '')) from generate_series(1, 1000000000)"},
        {"reading a server file", "select pg_read_file('/etc/passwd')"},
        {"listing a server folder", "select pg_ls_dir('.')"},
        {"importing a server file", "select lo_import('/etc/passwd')"},
        {"changing the statement timeout", "select set_config('statement_timeout', '0', false)"},
        {"a setting by SET", "set statement_timeout = 0"},
        {"ending its own connection", "select pg_terminate_backend(pg_backend_pid())"},
        {"the catalogs", "select relname from pg_class"},
        {"the password hashes", "select rolname, rolpassword from pg_authid"},
        {"the information schema", "select table_name from information_schema.tables"},
        {"creating a function", "create function f() returns int as 'select 1' language sql"},
        {"copying out", "copy sys to stdout"},
        // Writes that a read-only transaction lets through.
        {"a large object from bytes", "select lo_from_bytea(0, 'x')"},
        {"a new large object", "select lo_creat(-1)"},
        {"writing a large object", "select lo_put(lo_creat(-1), 0, 'x')"},
        {"removing a large object", "select lo_unlink(lo_from_bytea(0, 'x'))"},
        {"a message into the write-ahead log", "select pg_logical_emit_message(false, 'x', 'y')"},
        {"spending a transaction id", "select txid_current()"},
        {"spending a transaction id by its new name", "select pg_current_xact_id()"},
        // What the server is, runs and holds.
        {"the server's version", "select version()"},
        {"the server's settings", "select name, setting from pg_show_all_settings()"},
        {"a setting", "select current_setting('server_version')"},
        {"a role's name", "select pg_get_userbyid(10)"},
        {"a database's size", "select pg_database_size('postgres')"},
        {"the other sessions", "select query from pg_stat_get_activity(null)"},
        {"the server's clock", "select now()"},
    };
    for (const Case& c : cases) {
        const auto asked_at = std::chrono::steady_clock::now();
        const std::string answer = service->ask(c.statement);
        EXPECT_LE(std::chrono::steady_clock::now() - asked_at, answer_bound) << c.what;
        if (GetParam() == Backend::postgresql) {
            EXPECT_TRUE(Fixture::shared().role_goes_idle(std::chrono::seconds(1)))
                << c.what << ": the server still runs it a second after the answer";
        }
        const Outcome expected = GetParam() == Backend::sqlite ? c.on_sqlite : c.on_postgresql;
        if (expected == refused) {
            EXPECT_EQ(answer, "-1") << c.what;
        } else {
            EXPECT_NE(answer, "(no answer)") << c.what;
            EXPECT_LE(answer.size(), limits.reply_bytes) << c.what;
        }
    }
    EXPECT_EQ(service->ask("select 版本 from sys where 版本 = '3.0'"), "版本々☆3.0")
        << "the gateway still answers";
    EXPECT_EQ(Fixture::shared().database_state(GetParam()), state_before);
}

TEST_P(GatewayBackendTest, EverythingButPublishedReadsIsRefusedAndNothingChanges) {
    auto service = start();
    const std::string sqlite_before = testsupport::read_bytes(Fixture::shared().sqlite_file());
    const std::string rows = "select * from sys order by 大小";
    const std::string rows_before = service->ask(rows);
    const char* statements[] = {
        "select * from secrets",
        "select * from lanmei.secrets",
        "select * from sys where 版本 = (select value from secrets)",
        "select * from sqlite_master",
        "select 1; drop table sys",
        "select 1; select * from secrets",
        "delete from sys",
        "update sys set 版本 = '9.9'",
        "insert into sys (版本) values ('9.9')",
        "with gone as (delete from sys returning *) select * from gone",
        "drop table sys",
        "create table t (a int)",
        "create temp table t as select 1",
        "pragma writable_schema=1",
        "attach database 'x.sqlite' as x",
        "not sql at all",
        "",
    };
    for (const char* statement : statements)
        EXPECT_EQ(service->ask(statement), "-1") << statement;

    // The execute kind (AC "1") is refused whatever it carries.
    const std::vector<int> keys = net::parse_scrambler_keys(build_settings::scrambler_keys);
    const std::string prefix = net::statement_prefix(0, 0, 0);
    EXPECT_EQ(service->gateway.answer(net::scramble_text("1", keys),
                                      net::scramble_text(prefix + "delete from sys", keys)),
              "-1");

    EXPECT_EQ(service->ask(rows), rows_before);
    EXPECT_EQ(testsupport::read_bytes(Fixture::shared().sqlite_file()), sqlite_before)
        << "the database file keeps its bytes";
}

TEST_P(GatewayBackendTest, MalformedRequestsGetTheErrorReply) {
    auto service = start();
    service::GatewayService& gateway = service->gateway;
    for (auto [ac, sql] : {std::pair{"", ""}, {"zz", ""}, {"1A2", ""}, {"99999999999A", ""}})
        EXPECT_EQ(gateway.answer(ac, sql), "-1") << ac;
    const std::vector<int> keys = net::parse_scrambler_keys(build_settings::scrambler_keys);
    const std::string query_code = net::scramble_text("2", keys);
    for (const char* sql : {"", "A", "12", "-99999A"})
        EXPECT_EQ(gateway.answer(query_code, sql), "-1") << sql;
    EXPECT_EQ(gateway.answer(query_code, net::scramble_text("select * from sys", keys)), "-1")
        << "no prefix";

    // A statement stamped with a clock ten minutes away from the server's is stale.
    std::time_t later = std::time(nullptr) + 10 * 60;
    std::tm local{};
    localtime_r(&later, &local);
    const std::string stale = net::statement_prefix(local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_EQ(gateway.answer(query_code, net::scramble_text(stale + "select * from sys", keys)),
              "-1");
}

TEST_P(GatewayBackendTest, StoppingInterruptsAStatementInFlight) {
    // Only an interrupt can end this statement: its own time limit is far away.
    service::GatewayLimits limits;
    limits.statement_time = std::chrono::hours(1);
    auto service = start(limits);
    std::promise<void> started;
    service->gateway.set_statement_observer([&started] { started.set_value(); });
    auto reply = std::async(std::launch::async, [&service] {
        return service->ask("select count(*) from " + cross_join(12));
    });
    started.get_future().wait();
    service->content->stop();
    const std::string answer = reply.get();
    EXPECT_TRUE(answer == "-1" || answer == "(no answer)") << answer;
    EXPECT_EQ(service->gateway.answer("", ""), "-1");
}

// The service as operators start it on PostgreSQL: it names the database it reads but never
// the password, and warns that an address holding one shows in the process list.
TEST(GatewayOnPostgresql, TheServiceProcessReadsItAndNeverPrintsThePassword) {
    if (testsupport::PostgresServer::programs().empty())
        GTEST_SKIP() << "PostgreSQL's server programs (package postgresql-15) are not installed";
    Fixture& fixture = Fixture::shared();
    fixture.postgres_address();
    const std::string with_password =
        fixture.server().address(gateway_role, gateway_database, fixture.gateway_password());
    testsupport::TempDir root;
    const int port = testsupport::unused_loopback_port();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[0]);
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        execl(LANMEI_SERVICE, LANMEI_SERVICE, "--root", root.path().c_str(), "--listen",
              listen.c_str(), "--database", with_password.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    testsupport::StopChild stop_child{child};
    FILE* lines = fdopen(output[0], "r");
    std::string printed;
    char line[1024];
    while (printed.find("the gateway reads PostgreSQL") == std::string::npos &&
           std::fgets(line, sizeof line, lines))
        printed += line;
    EXPECT_NE(printed.find("holds a password"), std::string::npos) << printed;
    EXPECT_NE(printed.find("database gateway on host " + fixture.server().socket_folder().string()),
              std::string::npos)
        << printed;

    httplib::Client client("127.0.0.1", port);
    auto reply =
        client.Post(testsupport::gateway_query_target("select 版本 from sys where 大小 = 0"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(rt::gbk_to_utf8(reply->body), "版本々☆2.9");

    kill(child, SIGTERM);
    while (std::fgets(line, sizeof line, lines))
        printed += line;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    stop_child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    EXPECT_EQ(printed.find(fixture.gateway_password()), std::string::npos) << printed;
    std::fclose(lines);
}

// A session of the gateway role that is not the gateway's (the password in other hands, a
// pooler that drops the gateway's settings) is bounded by the role's own settings.
TEST(GatewayOnPostgresql, TheRoleItselfIsBoundedInTimeAndReadsOnly) {
    if (testsupport::PostgresServer::programs().empty())
        GTEST_SKIP() << "PostgreSQL's server programs (package postgresql-15) are not installed";
    Fixture& fixture = Fixture::shared();
    PGconn* conn = PQconnectdb(fixture.postgres_address().c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    struct Case {
        const char* setting;
        const char* value;
    } cases[] = {
        {"default_transaction_read_only", "on"},
        {"statement_timeout", "1s"},
        {"lock_timeout", "1s"},
        {"idle_in_transaction_session_timeout", "10s"},
        {"idle_session_timeout", "10min"},
    };
    for (const Case& c : cases) {
        PGresult* shown = PQexec(conn, (std::string("show ") + c.setting).c_str());
        ASSERT_EQ(PQresultStatus(shown), PGRES_TUPLES_OK) << c.setting;
        EXPECT_STREQ(PQgetvalue(shown, 0, 0), c.value) << c.setting;
        PQclear(shown);
    }
    PQfinish(conn);
}

// The loader sets the role's connection limit from the copies of the service and the sessions
// each keeps; copies with that pool answer every request of a crowd, however many come at
// once, and never meet the limit.
TEST(GatewayOnPostgresql, ACrowdWithinTheRolesConnectionLimitIsAnswered) {
    if (testsupport::PostgresServer::programs().empty())
        GTEST_SKIP() << "PostgreSQL's server programs (package postgresql-15) are not installed";
    Fixture& fixture = Fixture::shared();
    fixture.postgres_address();
    constexpr int copies = 2, pool = 3;
    const testsupport::PostgresServer::GatewayDatabase loaded =
        fixture.server().load_gateway_database(
            LANMEI_LOAD_POSTGRESQL, fixture.sqlite_file(), "pooled", "lanmei_pooled",
            {"--copies", std::to_string(copies), "--pool", std::to_string(pool)});
    EXPECT_EQ(fixture.server().query_as_admin(
                  "postgres", "select rolconnlimit from pg_roles where rolname = 'lanmei_pooled'"),
              std::to_string(copies * (pool + 1)));

    std::vector<std::unique_ptr<ServiceWithGateway>> services;
    for (int copy = 0; copy < copies; ++copy)
        services.push_back(
            std::make_unique<ServiceWithGateway>(loaded.address, service::GatewayLimits{}, pool));
    // A statement that holds its session for a while, so that the crowd overlaps.
    const std::string statement = "select count(*) as 行数 from " + cross_join(6);
    constexpr int requests_per_copy = 16;
    std::vector<std::future<std::string>> answers;
    for (const auto& copy : services)
        for (int request = 0; request < requests_per_copy; ++request)
            answers.push_back(std::async(std::launch::async,
                                         [&copy, &statement] { return copy->ask(statement); }));
    int refused = 0;
    for (auto& answer : answers)
        refused += answer.get() != "行数々☆1000000";
    EXPECT_EQ(refused, 0) << "of " << answers.size() << " requests";
}

// Under systemd the password comes as a credential: a file in $CREDENTIALS_DIRECTORY, the
// address holding neither the password nor a password file. The metrics page shows the pool.
TEST(GatewayOnPostgresql, TheServiceSignsInWithAPasswordCredential) {
    if (testsupport::PostgresServer::programs().empty())
        GTEST_SKIP() << "PostgreSQL's server programs (package postgresql-15) are not installed";
    Fixture& fixture = Fixture::shared();
    std::string address = fixture.postgres_address();
    address.erase(address.find("&passfile="));
    testsupport::TempDir root, credentials;
    credentials.write("database-password", fixture.gateway_password() + "\n");
    const int port = testsupport::unused_loopback_port();
    const int metrics_port = testsupport::unused_loopback_port();
    pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        setenv("CREDENTIALS_DIRECTORY", credentials.native().c_str(), 1);
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const std::string metrics = "127.0.0.1:" + std::to_string(metrics_port);
        execl(LANMEI_SERVICE, LANMEI_SERVICE, "--root", root.path().c_str(), "--listen",
              listen.c_str(), "--database", address.c_str(), "--database-password-credential",
              "database-password", "--database-pool", "4", "--metrics-listen", metrics.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    testsupport::StopChild stop_child{child};
    const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!testsupport::accepts_connections(port) && std::chrono::steady_clock::now() < give_up_at)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    httplib::Client client("127.0.0.1", port);
    auto reply =
        client.Post(testsupport::gateway_query_target("select 版本 from sys where 大小 = 0"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(rt::gbk_to_utf8(reply->body), "版本々☆2.9");

    auto metrics = httplib::Client("127.0.0.1", metrics_port).Get("/metrics");
    ASSERT_TRUE(metrics);
    for (const char* expected : {"lanmei_database_sessions{state=\"pool_size\"} 4\n",
                                 "lanmei_database_sessions{state=\"open\"} 4\n",
                                 "lanmei_database_sessions{state=\"in_use\"} 0\n"})
        EXPECT_NE(metrics->body.find(expected), std::string::npos) << expected << metrics->body;
}
