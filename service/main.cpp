// lanmei-service --root DIR [--listen HOST:PORT] [--public-address URL] [--database WHERE]
//                [--database-pool N] [--database-password-credential NAME] [--log FILE]
//                [--metrics-listen HOST:PORT] [--connections-per-address N]
//                [--request-deadline SECONDS] [--uncounted-address ADDRESS]...
// Serves the entry page, the content library under DIR/lmwz and the database gateway, over
// DIR/db/lanmei.sqlite or the database WHERE names: a SQLite file or a PostgreSQL address,
// with at most N sessions open with PostgreSQL at once, signed in with the password in the
// systemd credential NAME. Request lines go to FILE (reopened on SIGHUP) or to the standard
// output; the metrics page answers at HOST:PORT/metrics. A client address holds at most N
// connections at once (0: no cap; ADDRESS, a proxy's, is not counted; this machine's loopback
// address never is), and each request must arrive whole within SECONDS.
#include "build_settings.h"
#include "content_service.h"
#include "gateway_service.h"
#include "net/service_paths.h"
#include "open_gateway_database.h"
#include "postgres_gateway_database.h"
#include "service_metrics.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sqlite3.h>
#include <string>

namespace {

constexpr const char* usage =
    "usage: lanmei-service --root DIR [--listen HOST:PORT] [--public-address URL]\n"
    "                      [--database FILE.sqlite | --database postgresql://...]\n"
    "                      [--database-pool SESSIONS] [--database-password-credential NAME]\n"
    "                      [--log FILE] [--metrics-listen HOST:PORT]\n"
    "                      [--connections-per-address N] [--request-deadline SECONDS]\n"
    "                      [--uncounted-address ADDRESS]...\n";

// The first line of the systemd credential `name` ($CREDENTIALS_DIRECTORY/name); nothing when
// it cannot be read or is empty.
std::optional<std::string> read_credential(const std::string& name, std::string& why) {
    const char* folder = std::getenv("CREDENTIALS_DIRECTORY");
    if (!folder || !*folder) {
        why = "CREDENTIALS_DIRECTORY is not set (LoadCredential= in the unit sets it)";
        return std::nullopt;
    }
    if (name.empty() || name.find('/') != std::string::npos) {
        why = "a credential's name holds no slash";
        return std::nullopt;
    }
    std::ifstream in(std::string(folder) + "/" + name);
    std::string password;
    if (!in || !std::getline(in, password) || password.empty()) {
        why = "no password in " + std::string(folder) + "/" + name;
        return std::nullopt;
    }
    return password;
}

// Where request lines go: a file, reopened on request (after the log was rotated), or the
// standard output.
class RequestLog {
  public:
    // False when the file cannot be opened.
    bool open(const std::string& path) {
        std::lock_guard lock(mutex_);
        path_ = path;
        return reopen_locked();
    }
    bool reopen() {
        std::lock_guard lock(mutex_);
        return path_.empty() || reopen_locked();
    }
    // A line of the service's own on the standard output, never inside a request line.
    void say(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::FILE* to = file_ ? file_ : stdout;
        std::fputs(line.c_str(), to);
        std::fputc('\n', to);
        std::fflush(to);
    }
    ~RequestLog() {
        if (file_)
            std::fclose(file_);
    }

  private:
    bool reopen_locked() {
        std::FILE* opened = std::fopen(path_.c_str(), "a");
        if (!opened)
            return false; // the old file is kept
        if (file_)
            std::fclose(file_);
        file_ = opened;
        return true;
    }
    std::mutex mutex_;
    std::string path_;
    std::FILE* file_ = nullptr;
};

// SQLite's memory for all gateway statements together; a statement that needs more fails.
constexpr sqlite3_int64 database_memory_bytes = 256 * 1024 * 1024;
// After a stop request the service waits this long for requests still being answered (a slow
// client sending its request, say), then ends anyway.
constexpr auto stop_grace = std::chrono::seconds(2);
// More sessions than the service has workers would never all be used.
constexpr long max_database_pool = 32;

// A whole number from `least` to `most`; nothing for anything else.
std::optional<long> whole_number(const std::string& text, long least, long most) {
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < least || number > most)
        return std::nullopt;
    return number;
}

} // namespace

int main(int argc, char** argv) {
    service::ServiceOptions options;
    options.root = ".";
    std::string database;
    std::size_t database_pool = service::default_database_pool;
    std::string password_credential, log_path;
    std::optional<service::ListenAddress> metrics_listen;
    // Without --listen the service listens where the program looks for it by default.
    std::optional<service::ListenAddress> listen =
        service::parse_listen_address(build_settings::service_host);
    if (!listen) {
        std::fprintf(stderr, "lanmei-service: the built-in host %s is not HOST:PORT\n",
                     build_settings::service_host);
        return 2;
    }
    if ((argc - 1) % 2 != 0) {
        std::fputs(usage, stderr);
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--root") {
            options.root = value;
        } else if (flag == "--listen") {
            listen = service::parse_listen_address(value);
            if (!listen) {
                std::fprintf(stderr, "lanmei-service: --listen wants HOST:PORT\n");
                return 2;
            }
        } else if (flag == "--database") {
            database = value;
        } else if (flag == "--database-pool") {
            char* end = nullptr;
            const long sessions = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || sessions < 1 || sessions > max_database_pool) {
                std::fprintf(stderr, "lanmei-service: --database-pool wants 1 to %ld sessions\n",
                             max_database_pool);
                return 2;
            }
            database_pool = static_cast<std::size_t>(sessions);
        } else if (flag == "--database-password-credential") {
            password_credential = value;
        } else if (flag == "--log") {
            log_path = value;
        } else if (flag == "--metrics-listen") {
            metrics_listen = service::parse_listen_address(value);
            if (!metrics_listen) {
                std::fprintf(stderr, "lanmei-service: --metrics-listen wants HOST:PORT\n");
                return 2;
            }
        } else if (flag == "--connections-per-address") {
            const std::optional<long> cap = whole_number(value, 0, 1'000'000);
            if (!cap) {
                std::fprintf(stderr, "lanmei-service: --connections-per-address wants a whole "
                                     "number (0: no cap)\n");
                return 2;
            }
            options.limits.connections_per_address = static_cast<std::size_t>(*cap);
        } else if (flag == "--request-deadline") {
            const std::optional<long> seconds = whole_number(value, 1, 3600);
            if (!seconds) {
                std::fprintf(stderr, "lanmei-service: --request-deadline wants 1 to 3600 "
                                     "seconds\n");
                return 2;
            }
            options.limits.request_deadline = std::chrono::seconds(*seconds);
        } else if (flag == "--uncounted-address") {
            options.limits.uncounted_addresses.push_back(value);
        } else if (flag == "--public-address") {
            options.public_address = value;
            if (options.public_address.empty() || options.public_address.back() != '/')
                options.public_address += '/';
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    options.host = listen->host;
    options.port = listen->port;
    if (database.empty())
        database = (options.root / net::service_paths::gateway_folder / "lanmei.sqlite").string();
    // The address is never printed: it may hold a password.
    std::optional<std::string> postgres_description;
    if (service::is_postgres_address(database)) {
        postgres_description = service::describe_postgres_address(database);
        if (!postgres_description) {
            std::fprintf(stderr, "lanmei-service: --database is not a PostgreSQL address that "
                                 "libpq can read\n");
            return 2;
        }
        if (service::postgres_address_has_password(database))
            std::fprintf(stderr, "lanmei-service: the --database address holds a password, which "
                                 "the process list shows; a passfile keeps it out of sight\n");
    }

    // A password that cannot be read ends the start, logged: the gateway would refuse
    // every statement.
    std::string database_password;
    if (!password_credential.empty()) {
        std::string why;
        std::optional<std::string> read = read_credential(password_credential, why);
        if (!read) {
            std::fprintf(stderr,
                         "lanmei-service: cannot read the database password from the "
                         "credential %s: %s\n",
                         password_credential.c_str(), why.c_str());
            return 1;
        }
        database_password = *read;
    }

    // Signals are taken by a waiting thread, so that stopping and reopening the log run
    // outside a signal handler.
    sigset_t handled_signals;
    sigemptyset(&handled_signals);
    sigaddset(&handled_signals, SIGINT);
    sigaddset(&handled_signals, SIGTERM);
    sigaddset(&handled_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handled_signals, nullptr);

    sqlite3_hard_heap_limit64(database_memory_bytes);

    RequestLog request_log;
    if (!log_path.empty() && !request_log.open(log_path)) {
        std::fprintf(stderr, "lanmei-service: cannot open the log %s\n", log_path.c_str());
        return 1;
    }
    options.log = [&request_log](const std::string& line) { request_log.write(line); };
    service::ContentService content(options);
    const service::GatewayLimits limits;
    service::GatewayService gateway(
        service::open_gateway_database(database, limits, database_pool, database_password), limits);
    content.set_gateway(
        [&gateway](std::string_view ac, std::string_view sql) { return gateway.answer(ac, sql); },
        [&gateway] { gateway.interrupt_all(); });
    if (!content.start()) {
        std::fprintf(stderr, "lanmei-service: cannot listen on %s:%d\n", options.host.c_str(),
                     options.port);
        return 1;
    }
    request_log.say("lanmei-service: serving " + options.root.string() + " at " +
                    content.base_address());
    if (postgres_description)
        request_log.say("lanmei-service: the gateway reads PostgreSQL, " + *postgres_description);
    service::MetricsEndpoint metrics;
    if (metrics_listen) {
        if (!metrics.start(metrics_listen->host, metrics_listen->port, [&content, &gateway] {
                return content.metrics().text(gateway.database_sessions());
            })) {
            std::fprintf(stderr, "lanmei-service: cannot listen for metrics on %s:%d\n",
                         metrics_listen->host.c_str(), metrics_listen->port);
            return 1;
        }
        request_log.say("lanmei-service: metrics at http://" + metrics_listen->host + ":" +
                        std::to_string(metrics.port()) + "/metrics");
    }

    int received = 0;
    for (;;) {
        sigwait(&handled_signals, &received);
        if (received != SIGHUP)
            break;
        // logrotate moved the log away: the next lines go to a new file of the same name.
        if (!request_log.reopen())
            std::fprintf(stderr,
                         "lanmei-service: cannot reopen the log %s; it goes on in the "
                         "old file\n",
                         log_path.c_str());
    }
    metrics.stop();
    auto stopped = std::async(std::launch::async, [&content] { content.stop(); });
    bool in_time = stopped.wait_for(stop_grace) == std::future_status::ready;
    request_log.say("lanmei-service: stopped");
    if (!in_time)
        std::_Exit(0); // the requests still open are dropped with the process
    return 0;
}
