// The gateway over a SQLite file, opened read-only for each statement, where an authorizer
// lets only SELECT on the published tables and a short list of functions through, and
// sqlite3_limit bounds what one statement may build.
#pragma once

#include "gateway_database.h"
#include "gateway_limits.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

struct sqlite3;

namespace service {

class SqliteGatewayDatabase : public GatewayDatabase {
  public:
    SqliteGatewayDatabase(std::filesystem::path file, GatewayLimits limits);
    bool run(std::string_view statement_utf8, GatewayReply& reply,
             const std::function<void()>& about_to_run) override;
    void interrupt_all() override;

  private:
    // False when the service is stopping; the connection is then not taken on.
    bool register_running(sqlite3* db);
    void unregister_running(sqlite3* db);

    std::filesystem::path file_;
    GatewayLimits limits_;
    std::atomic<bool> stopping_{false};
    std::mutex running_mutex_;
    std::set<sqlite3*> running_;
};

// SQL functions a query may call: the harmless scalar and aggregate functions a SELECT of text
// needs. Functions that make large values from small arguments (zeroblob, randomblob, printf)
// are not among them.
bool is_allowed_function(std::string_view name);

} // namespace service
