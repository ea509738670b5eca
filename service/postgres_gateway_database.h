// The gateway over PostgreSQL (libpq). It connects as a role that may only read the published
// tables (see postgres_loader.h), and adds its own bounds on every connection: a statement
// timeout, read-only transactions, a row limit and a cap on each value the server sends back.
// Sessions are kept for the next statement, reset after each one, and never more than the
// pool's size at once.
#pragma once

#include "gateway_database.h"
#include "gateway_limits.h"
#include "postgres_session_pool.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// Sessions a copy of the service keeps with PostgreSQL unless told otherwise
// (lanmei-service --database-pool).
inline constexpr std::size_t default_database_pool = 16;

class PostgresGatewayDatabase : public GatewayDatabase {
  public:
    // `connection`: a libpq connection address ("postgresql://user@host/database?...");
    // `pool_size`: the most sessions open at once; `password` (empty: the address's own means,
    // a passfile say) signs the sessions in.
    PostgresGatewayDatabase(std::string connection, GatewayLimits limits,
                            std::size_t pool_size = default_database_pool,
                            std::string password = "");
    ~PostgresGatewayDatabase() override;
    PostgresGatewayDatabase(const PostgresGatewayDatabase&) = delete;
    PostgresGatewayDatabase& operator=(const PostgresGatewayDatabase&) = delete;

    bool run(std::string_view statement_utf8, GatewayReply& reply,
             const std::function<void()>& about_to_run) override;
    void interrupt_all() override;
    std::optional<DatabaseSessions> sessions() const override;

  private:
    std::string connection_;
    std::string password_;
    GatewayLimits limits_;
    std::atomic<bool> stopping_{false};
    std::unique_ptr<PostgresSessionPool> pool_;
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
