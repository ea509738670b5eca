// Many families starting the program at once, from one thread: each family makes the program's
// start-up requests one after another, each on a fresh connection as the program makes them,
// once or over and over until the run's time is up. All families share one libcurl multi handle.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace load {

enum class RequestKind { entry_page, server_time, opening_head, update_query, catalog, content };
inline constexpr std::size_t request_kind_count = 6;

const char* kind_name(RequestKind kind);
// Static files: everything but the gateway's answers.
bool is_static(RequestKind kind);

// What a request got back, for its check.
struct Answer {
    long status = 0;
    std::int64_t content_length = -1; // from the headers; -1 without one
    std::uint64_t body_bytes = 0;
    std::string body_start;      // the first few kilobytes of the body
    std::uint64_t body_hash = 0; // of the whole body, as content_hash makes it
};

// A hash of a whole body (64-bit FNV-1a), to check an answer's bytes without keeping them.
inline constexpr std::uint64_t empty_content_hash = 0xcbf29ce484222325ull;
std::uint64_t content_hash(std::string_view bytes, std::uint64_t hash = empty_content_hash);

struct StartUpRequest {
    RequestKind kind;
    std::string method; // GET, HEAD or POST
    // The path and query, made when the request is sent (the gateway's statements carry the
    // time they were made).
    std::function<std::string()> target;
    std::function<bool(const Answer&)> is_right;
};

// The time of a request that failed (no answer, or a wrong one): it counts in the percentiles
// as slower than every answer, so failures past 1 % show as a p99 of "failed".
inline constexpr double failed_milliseconds = std::numeric_limits<double>::infinity();

struct KindFigures {
    std::uint64_t count = 0;
    std::uint64_t errors = 0;
    std::vector<double> milliseconds; // of every request, failed_milliseconds for a failure
};

struct LoadFigures {
    std::array<KindFigures, request_kind_count> kinds;
    double seconds = 0;
    std::uint64_t body_bytes = 0;
    std::vector<std::string> first_errors; // a few, for the report
    double generator_cpu_seconds = 0;      // this process's, user and system
};

// Runs `families` families against http://127.0.0.1:port; they join over the first second.
// With `start_ups` above 0 each family makes that many start-ups and ends; with 0 each starts
// over until `duration` has passed. No request starts after `duration`, and the run ends when
// the last request has ended (each is bounded in time).
LoadFigures run_start_ups(int port, const std::vector<StartUpRequest>& start_up, int families,
                          int start_ups, std::chrono::milliseconds duration);

// The value below which `share` of the values lie (0.5 for the median); 0 for no values.
// Failures (infinite) sort last.
double percentile(std::vector<double> values, double share);

} // namespace load
