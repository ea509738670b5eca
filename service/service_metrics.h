// What the service counts for its operators, written in Prometheus's text format: requests by
// status, the gateway's answer times as a histogram, and the database sessions in use. The
// page is served on an address of its own (lanmei-service --metrics-listen), apart from the
// families' traffic.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace service {

// The sessions a gateway keeps with its database server (none for SQLite).
struct DatabaseSessions {
    std::size_t size = 0, open = 0, in_use = 0;
};

class ServiceMetrics {
  public:
    void count_request(int status);
    void time_gateway(std::chrono::steady_clock::duration took);
    std::string text(const std::optional<DatabaseSessions>& sessions) const;

    // Upper bounds of the gateway histogram's buckets, in seconds.
    static constexpr std::array<double, 10> gateway_buckets = {0.001, 0.0025, 0.005, 0.01, 0.025,
                                                               0.05,  0.1,    0.25,  1,    2.5};

  private:
    mutable std::mutex mutex_;
    std::map<int, unsigned long long> requests_by_status_;
    std::array<unsigned long long, gateway_buckets.size()> gateway_in_bucket_{};
    unsigned long long gateway_count_ = 0;
    double gateway_seconds_ = 0;
};

// An HTTP server of its own that answers GET /metrics with `page()`, and nothing else.
class MetricsEndpoint {
  public:
    MetricsEndpoint();
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;
    // False when the address cannot be bound.
    bool start(const std::string& host, int port, std::function<std::string()> page);
    void stop();
    int port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace service
