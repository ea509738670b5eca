// The database gateway: decodes scrambled requests and answers them from a database opened
// read-only, where an authorizer lets only SELECT on the published tables through. Every
// statement is bounded in time, in the size of its values and in the size of its reply.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

struct sqlite3;

namespace service {

struct GatewayClock {
    int hour = 0, minute = 0, second = 0;
    int year = 1970, month = 1, day = 1;
};

struct GatewayLimits {
    // A statement still running after this long is interrupted and refused.
    std::chrono::milliseconds statement_time{1000};
    // Replies that grow past this are refused.
    std::size_t reply_bytes = 1024 * 1024;
    // The longest text or blob a statement may make (SQLite's length limit).
    int value_bytes = 256 * 1024;
    // Rows past this are left out of the reply.
    int max_rows = 10000;
};

class GatewayService {
  public:
    explicit GatewayService(std::filesystem::path database, GatewayLimits limits = {});
    // The reply body for the raw AC and SQL values; "-1" for anything refused or unreadable.
    std::string answer(std::string_view ac, std::string_view sql);

    // Interrupts every statement in flight and refuses all later ones: the service is stopping.
    void interrupt_all();
    // Called on the answering thread when a statement is about to run (null: nothing). Lets a
    // caller see that work is in flight.
    void set_statement_observer(std::function<void()> observer);

    // Statements whose prefix time is further than this from the server's clock are refused.
    static constexpr int allowed_clock_skew_seconds = 5 * 60;

  private:
    std::string server_time() const;
    bool prefix_is_fresh(std::string_view prefix_time) const;
    std::string run_query(const std::string& statement_gbk);
    // False when the service is stopping; the connection is then not taken on.
    bool register_running(sqlite3* db);
    void unregister_running(sqlite3* db);

    std::filesystem::path database_;
    GatewayLimits limits_;
    std::function<void()> statement_observer_;
    std::atomic<bool> stopping_{false};
    std::mutex running_mutex_;
    std::set<sqlite3*> running_;
};

// Tables a query may read, with the columns the client is meant to see.
bool is_published_table(std::string_view table);
// SQL functions a query may call: the harmless scalar and aggregate functions a SELECT of text
// needs. Functions that make large values from small arguments (zeroblob, randomblob, printf)
// are not among them.
bool is_allowed_function(std::string_view name);

} // namespace service
