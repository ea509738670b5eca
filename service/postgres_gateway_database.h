// The gateway over PostgreSQL (libpq). It connects as a role that may only read the published
// tables (see postgres_loader.h), and adds its own bounds on every connection: a statement
// timeout, read-only transactions, a row limit and a cap on each value the server sends back.
// Connections are kept for the next statement and reset after each one.
#pragma once

#include "gateway_database.h"
#include "gateway_limits.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;

namespace service {

class PostgresGatewayDatabase : public GatewayDatabase {
  public:
    // `connection`: a libpq connection address ("postgresql://user@host/database?...").
    PostgresGatewayDatabase(std::string connection, GatewayLimits limits);
    ~PostgresGatewayDatabase() override;
    PostgresGatewayDatabase(const PostgresGatewayDatabase&) = delete;
    PostgresGatewayDatabase& operator=(const PostgresGatewayDatabase&) = delete;

    bool run(std::string_view statement_utf8, GatewayReply& reply,
             const std::function<void()>& about_to_run) override;
    void interrupt_all() override;

  private:
    pg_conn* take_connection();
    void give_back(pg_conn* connection);

    std::string connection_;
    GatewayLimits limits_;
    std::atomic<bool> stopping_{false};
    struct IdleSession {
        pg_conn* connection;
        std::chrono::steady_clock::time_point idle_since;
    };
    std::mutex idle_mutex_;
    std::vector<IdleSession> idle_;
};

// True for the addresses libpq reads as a URI: "postgresql://…" and "postgres://…".
bool is_postgres_address(std::string_view location);

// "database D on host H port P as user U", for the log: never the password. Nothing when libpq
// cannot read the address.
std::optional<std::string> describe_postgres_address(const std::string& connection);

// True when the address carries a password, which other users of the machine can then read
// from the process list; a password file (libpq's passfile) keeps it out of sight.
bool postgres_address_has_password(const std::string& connection);

} // namespace service
