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

// Bounds of one synchronous request; 0 leaves a bound out. A request that runs past a bound
// ends without an answer.
struct HttpLimits {
    std::int64_t total_ms = 0;                   // the whole exchange, connecting included
    std::int64_t low_speed_bytes_per_second = 0; // slower than this ...
    std::int64_t low_speed_seconds = 0;          // ... for this long
};

// Every request of this component, downloads included:
// - speaks http and https only; an address without one of these schemes fails at once;
// - follows up to five redirects, again to http or https only;
// - sends the address with every byte that may not stand in a URL percent-encoded (blanks,
//   control bytes, bytes from 0x80 up as in GBK names, "#", and "%" not starting an escape);
//   the caller's text itself is never changed.
HttpAnswer http_get(std::string_view address, const HttpLimits& limits = {});
HttpAnswer http_head(std::string_view address, const HttpLimits& limits = {});

// One GET; the body bytes, or nothing on any failure (no connection, a status other than 2xx).
std::optional<std::string> http_read(std::string_view address, const HttpLimits& limits = {});

// The address as it goes on the wire (see above).
std::string address_for_transport(std::string_view address);
// True when the address begins with "http://" or "https://" (in any case).
bool has_web_scheme(std::string_view address);

// The download component's events; the numbers are the component's own codes.
enum class DownloadEvent : int {
    SizeKnown = 3, // value = total bytes, 0 when the server gives none
    Complete = 4,  // value = bytes written
    Resumed = 7,   // never raised by this component; callers may still handle it
    Failed = 8,    // value = HTTP status, or 0 without an answer; a body that came with any
                   // status but 200 is not left in the target file
    Finished = 9,  // the task is over; always last
    // The body would pass the settings' `most_bytes`: the transfer stopped and its file was
    // deleted. Failed and Finished follow.
    TooLarge = 10, // value = the bound
};

// The download component's settings for one task.
struct DownloadSettings {
    int first_setting = 1;   // kept for the callers that set it; the component needs no value
    int connections = 1;     // one connection is used whatever is asked
    std::string address;     // GBK
    std::string target_path; // a program path (GBK, Windows-style)
    // The longest body this task may bring; 0 for no bound. A server that announces or sends
    // more ends the task with TooLarge.
    std::int64_t most_bytes = 0;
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
