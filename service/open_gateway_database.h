// The database behind the gateway, chosen by where it is: a PostgreSQL connection address
// ("postgresql://…" or "postgres://…") or the path of a SQLite file.
#pragma once

#include "gateway_database.h"
#include "gateway_limits.h"
#include "postgres_gateway_database.h"

#include <cstddef>
#include <memory>
#include <string>

namespace service {

// `database_pool`: the most sessions open at once with PostgreSQL (SQLite opens one per
// statement); `database_password`: PostgreSQL's password when the address has none.
std::unique_ptr<GatewayDatabase>
open_gateway_database(const std::string& location, const GatewayLimits& limits,
                      std::size_t database_pool = default_database_pool,
                      const std::string& database_password = "");

} // namespace service
