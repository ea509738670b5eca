#include "gateway_service.h"

namespace service {

GatewayService::GatewayService(std::filesystem::path database) : database_(std::move(database)) {}

// FIXME: the gateway answers nothing until the database work lands.
std::string GatewayService::answer(std::string_view, std::string_view) {
    return "-1";
}

} // namespace service
