// Loads the published tables of a gateway's SQLite database into PostgreSQL and sets up the
// role the gateway connects as: it may read those tables and nothing else, create nothing,
// write nothing, and each statement of its sessions is bounded in time and temp space.
#pragma once

#include "gateway_limits.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace service {

// The schema that holds the published tables: the gateway role's fixed search_path.
inline constexpr const char* published_schema = "lanmei";

// The server ends a session of the gateway role idle this long; the gateway keeps an idle
// session for at most half of it.
inline constexpr std::chrono::seconds idle_session_timeout{600};

struct PostgresLoad {
    std::filesystem::path sqlite_file;
    // A superuser's connection address to the database to fill; the database should hold
    // nothing else, since its other schemas and the catalogs are closed to everyone but their
    // owners and superusers.
    std::string admin_address;
    std::string gateway_role = "lanmei_gateway";
    // Empty: the role gets no password, and signs in by other means (peer, certificate).
    std::string gateway_password;
    // The statement time becomes the role's statement_timeout.
    GatewayLimits limits;
    // How many copies of the gateway connect as the role, and the sessions each keeps
    // (lanmei-service --database-pool): the role's connection limit is copies × (pool + 1),
    // one spare a copy for a session whose old backend is still ending when it is replaced.
    int copies = 1;
    int pool = 16;
};

// The role's connection limit for `load`'s copies and pool.
int connection_limit(const PostgresLoad& load);

// Replaces the published tables and sets up the role, in one transaction: run again, it
// leaves the same state. Empty on success, else what went wrong (never a password).
std::string load_into_postgres(const PostgresLoad& load);

} // namespace service
