// The service's counts and their metrics page.
#include "service_metrics.h"

#include <cstdio>
#include <httplib.h>
#include <thread>

namespace service {

void ServiceMetrics::count_request(int status) {
    std::lock_guard lock(mutex_);
    // A status seen for the first time gets its entry here, starting from zero, so the page has no
    // line for a status that was never counted.
    ++requests_by_status_[status];
}

void ServiceMetrics::time_gateway(std::chrono::steady_clock::duration took) {
    const double seconds = std::chrono::duration<double>(took).count();
    std::lock_guard lock(mutex_);
    ++gateway_count_;
    gateway_seconds_ += seconds;
    // Buckets are cumulative, as the histogram format wants, so there is no break: 0.03 s raises
    // the 0.05, 0.1, 0.25, 1 and 2.5 buckets. A time over 2.5 s raises none and shows only in the
    // count and sum.
    for (std::size_t bucket = 0; bucket < gateway_buckets.size(); ++bucket)
        if (seconds <= gateway_buckets[bucket])
            ++gateway_in_bucket_[bucket];
}

std::string ServiceMetrics::text(const std::optional<DatabaseSessions>& sessions) const {
    std::string page;
    char line[512];
    // Held until the page is built, so that the buckets, sum and count come from the same moment.
    std::lock_guard lock(mutex_);
    page += "# HELP lanmei_requests_total Requests answered, by status.\n"
            "# TYPE lanmei_requests_total counter\n";
    for (const auto& [status, count] : requests_by_status_) {
        std::snprintf(line, sizeof line, "lanmei_requests_total{status=\"%d\"} %llu\n", status,
                      count);
        page += line;
    }
    page += "# HELP lanmei_gateway_seconds Time to answer a gateway request.\n"
            "# TYPE lanmei_gateway_seconds histogram\n";
    for (std::size_t bucket = 0; bucket < gateway_buckets.size(); ++bucket) {
        std::snprintf(line, sizeof line, "lanmei_gateway_seconds_bucket{le=\"%g\"} %llu\n",
                      gateway_buckets[bucket], gateway_in_bucket_[bucket]);
        page += line;
    }
    // The +Inf bucket is the total count itself, since every time falls under it.
    std::snprintf(line, sizeof line,
                  "lanmei_gateway_seconds_bucket{le=\"+Inf\"} %llu\n"
                  "lanmei_gateway_seconds_sum %.6f\n"
                  "lanmei_gateway_seconds_count %llu\n",
                  gateway_count_, gateway_seconds_, gateway_count_);
    page += line;
    // Without a session pool the metric is left out rather than shown as zeros.
    if (sessions) {
        std::snprintf(line, sizeof line,
                      "# HELP lanmei_database_sessions Sessions with the database server.\n"
                      "# TYPE lanmei_database_sessions gauge\n"
                      "lanmei_database_sessions{state=\"open\"} %zu\n"
                      "lanmei_database_sessions{state=\"in_use\"} %zu\n"
                      "lanmei_database_sessions{state=\"pool_size\"} %zu\n",
                      sessions->open, sessions->in_use, sessions->size);
        page += line;
    }
    return page;
}

struct MetricsEndpoint::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

MetricsEndpoint::MetricsEndpoint() : impl_(std::make_unique<Impl>()) {}

MetricsEndpoint::~MetricsEndpoint() {
    stop();
}

bool MetricsEndpoint::start(const std::string& host, int port, std::function<std::string()> page) {
    // Two workers can call `page` at once, so it must bear concurrent calls. The server owns the
    // queue made here.
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(2); };
    impl_->server.Get("/metrics", [page](const httplib::Request&, httplib::Response& response) {
        response.set_content(page(), "text/plain; version=0.0.4");
    });
    // Bound before the thread starts, so that a failure can be returned to the caller. Port 0 lets
    // the system choose, and port() then tells which it chose.
    impl_->port = port == 0 ? impl_->server.bind_to_any_port(host)
                            : (impl_->server.bind_to_port(host, port) ? port : -1);
    if (impl_->port <= 0)
        return false;
    httplib::Server& server = impl_->server;
    // Shared with the thread, which outlives this call. It ends the wait below if listening fails
    // at once and the server never reports running.
    auto listening_ended = std::make_shared<std::atomic<bool>>(false);
    impl_->thread = std::thread([&server, listening_ended] {
        server.listen_after_bind();
        *listening_ended = true;
    });
    while (!server.is_running() && !*listening_ended)
        std::this_thread::yield();
    return server.is_running();
}

void MetricsEndpoint::stop() {
    // Nothing to do after a failed bind or an earlier stop().
    if (!impl_->thread.joinable())
        return;
    // Stopped before the join, because the thread stays in listen_after_bind() until then.
    impl_->server.stop();
    impl_->thread.join();
}

int MetricsEndpoint::port() const {
    return impl_->port;
}

} // namespace service
