// The database gateway: decodes scrambled requests and answers them from a read-only database.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace service {

class GatewayService {
  public:
    explicit GatewayService(std::filesystem::path database);
    // The reply body for the raw AC and SQL values; "-1" for anything refused.
    std::string answer(std::string_view ac, std::string_view sql);

  private:
    std::filesystem::path database_;
};

} // namespace service
