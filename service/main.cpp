// lanmei-service --root DIR [--listen HOST:PORT] [--public-address URL] [--database WHERE]
//                [--database-pool N]
// Serves the entry page, the content library under DIR/lmwz and the database gateway, over
// DIR/db/lanmei.sqlite or the database WHERE names: a SQLite file or a PostgreSQL address,
// with at most N sessions open with PostgreSQL at once.
#include "build_settings.h"
#include "content_service.h"
#include "gateway_service.h"
#include "net/service_paths.h"
#include "open_gateway_database.h"
#include "postgres_gateway_database.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sqlite3.h>
#include <string>

namespace {

constexpr const char* usage =
    "usage: lanmei-service --root DIR [--listen HOST:PORT] [--public-address URL]\n"
    "                      [--database FILE.sqlite | --database postgresql://...]\n"
    "                      [--database-pool SESSIONS]\n";

// SQLite's memory for all gateway statements together; a statement that needs more fails.
constexpr sqlite3_int64 database_memory_bytes = 256 * 1024 * 1024;
// After a stop request the service waits this long for requests still being answered (a slow
// client sending its request, say), then ends anyway.
constexpr auto stop_grace = std::chrono::seconds(2);
// More sessions than the service has workers would never all be used.
constexpr long max_database_pool = 32;

} // namespace

int main(int argc, char** argv) {
    service::ServiceOptions options;
    options.root = ".";
    std::string database;
    std::size_t database_pool = service::default_database_pool;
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

    // Signals are taken by a waiting thread, so that stopping runs outside a signal handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    sqlite3_hard_heap_limit64(database_memory_bytes);

    std::mutex log_mutex;
    options.log = [&log_mutex](const std::string& line) {
        std::lock_guard lock(log_mutex);
        std::cout << line << std::endl;
    };
    service::ContentService content(options);
    const service::GatewayLimits limits;
    service::GatewayService gateway(service::open_gateway_database(database, limits, database_pool),
                                    limits);
    content.set_gateway(
        [&gateway](std::string_view ac, std::string_view sql) { return gateway.answer(ac, sql); },
        [&gateway] { gateway.interrupt_all(); });
    if (!content.start()) {
        std::fprintf(stderr, "lanmei-service: cannot listen on %s:%d\n", options.host.c_str(),
                     options.port);
        return 1;
    }
    std::cout << "lanmei-service: serving " << options.root.string() << " at "
              << content.base_address() << std::endl;
    if (postgres_description)
        std::cout << "lanmei-service: the gateway reads PostgreSQL, " << *postgres_description
                  << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    auto stopped = std::async(std::launch::async, [&content] { content.stop(); });
    bool in_time = stopped.wait_for(stop_grace) == std::future_status::ready;
    {
        std::lock_guard lock(log_mutex);
        std::cout << "lanmei-service: stopped" << std::endl;
    }
    if (!in_time)
        std::_Exit(0); // the requests still open are dropped with the process
    return 0;
}
