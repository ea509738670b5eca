// The database behind the gateway, chosen by where it is: a PostgreSQL connection address
// ("postgresql://…" or "postgres://…") or the path of a SQLite file.
#pragma once

#include "gateway_database.h"
#include "gateway_limits.h"

#include <memory>
#include <string>

namespace service {

std::unique_ptr<GatewayDatabase> open_gateway_database(const std::string& location,
                                                       const GatewayLimits& limits);

} // namespace service
