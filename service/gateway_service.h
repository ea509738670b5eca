// The database gateway: decodes scrambled requests, checks the statement's clock stamp and
// answers it from a read-only database behind GatewayDatabase (a SQLite file or PostgreSQL).
// Every statement is bounded in length, in time, in the size of its values and of its reply.
#pragma once

#include "gateway_database.h"
#include "gateway_limits.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace service {

struct GatewayClock {
    int hour = 0, minute = 0, second = 0;
    int year = 1970, month = 1, day = 1;
};

class GatewayService {
  public:
    GatewayService(std::unique_ptr<GatewayDatabase> database, GatewayLimits limits = {});
    // Over a SQLite file.
    explicit GatewayService(std::filesystem::path sqlite_file, GatewayLimits limits = {});
    // The reply body for the raw AC and SQL values; "-1" for anything refused or unreadable.
    std::string answer(std::string_view ac, std::string_view sql);

    // Interrupts every statement in flight and refuses all later ones: the service is stopping.
    void interrupt_all();
    // Called on the answering thread when a statement is about to run (null: nothing). Lets a
    // caller see that work is in flight.
    void set_statement_observer(std::function<void()> observer);
    // The sessions the database keeps (for the metrics page); nothing for SQLite.
    std::optional<DatabaseSessions> database_sessions() const { return database_->sessions(); }

    // Statements whose prefix time is further than this from the server's clock are refused.
    static constexpr int allowed_clock_skew_seconds = 5 * 60;

  private:
    std::string server_time() const;
    bool prefix_is_fresh(std::string_view prefix_time) const;
    std::string run_query(const std::string& statement_gbk);

    std::unique_ptr<GatewayDatabase> database_;
    GatewayLimits limits_;
    std::function<void()> statement_observer_;
    std::atomic<bool> stopping_{false};
};

} // namespace service
