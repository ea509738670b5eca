// The runtime's HTTP read and its download component.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// What a server answered to one request.
struct HttpAnswer {
    bool client_created = true; // false when no HTTP client could be made
    bool answered = false;      // false without an answer (no connection, time-out)
    long status = 0;
    std::int64_t content_length = -1; // -1 when the answer gives none
    std::string body;                 // empty for HEAD
};

HttpAnswer http_get(std::string_view address);
HttpAnswer http_head(std::string_view address);

// One GET; the body bytes, or nothing on any failure (no connection, a status other than 2xx).
std::optional<std::string> http_read(std::string_view address);

// The download component's events; the numbers are the component's own codes.
enum class DownloadEvent : int {
    SizeKnown = 3, // value = total bytes, 0 when the server gives none
    Complete = 4,  // value = bytes written
    Resumed = 7,   // never raised by this component; callers may still handle it
    Failed = 8,    // value = HTTP status, or 0 without an answer
    Finished = 9,  // the task is over; always last
};

// The download component's settings for one task.
struct DownloadSettings {
    int first_setting = 1;   // kept for the callers that set it; the component needs no value
    int connections = 1;     // one connection is used whatever is asked
    std::string address;     // GBK
    std::string target_path; // a program path (GBK, Windows-style)
    // Called on the GUI thread with (event, value, task id); its result is ignored.
    std::function<int(DownloadEvent, std::int64_t, int)> on_event;
};

namespace detail {
struct DownloadState;
}

// A download running on its own thread. Releasing the task (destroying it) stops the transfer
// and no further events are delivered for it.
class DownloadTask {
  public:
    DownloadTask();
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    // Begins the download in the background and returns at once. A task starts only once.
    void start(const DownloadSettings& settings);
    std::int64_t bytes_received() const;
    std::int64_t speed_bytes_per_second() const;
    int id() const;

  private:
    std::shared_ptr<detail::DownloadState> state_;
};

// Prepares the download component; returns 1 when downloads can run.
int download_initialise(int buffer_size, int timeout_ms, int retries);

} // namespace rt
