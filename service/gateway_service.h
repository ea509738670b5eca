// The database gateway: decodes scrambled requests and answers them from a database opened
// read-only, where an authorizer lets only SELECT on the published tables through.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace service {

struct GatewayClock {
    int hour = 0, minute = 0, second = 0;
    int year = 1970, month = 1, day = 1;
};

class GatewayService {
  public:
    explicit GatewayService(std::filesystem::path database);
    // The reply body for the raw AC and SQL values; "-1" for anything refused or unreadable.
    std::string answer(std::string_view ac, std::string_view sql);

    // Statements whose prefix time is further than this from the server's clock are refused.
    static constexpr int allowed_clock_skew_seconds = 5 * 60;

  private:
    std::string server_time() const;
    bool prefix_is_fresh(std::string_view prefix_time) const;
    std::string run_query(const std::string& statement_gbk) const;

    std::filesystem::path database_;
};

// Tables a query may read, with the columns the client is meant to see.
bool is_published_table(std::string_view table);

} // namespace service
