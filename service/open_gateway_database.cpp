// Chooses the gateway's backend by the form of its location.
#include "open_gateway_database.h"

#include "postgres_gateway_database.h"
#include "sqlite_gateway_database.h"

namespace service {

std::unique_ptr<GatewayDatabase> open_gateway_database(const std::string& location,
                                                       const GatewayLimits& limits,
                                                       std::size_t database_pool,
                                                       const std::string& database_password) {
    if (is_postgres_address(location))
        return std::make_unique<PostgresGatewayDatabase>(location, limits, database_pool,
                                                         database_password);
    return std::make_unique<SqliteGatewayDatabase>(location, limits);
}

} // namespace service
