/*
 * Fetches web addresses through libcurl in two ways. The simple requests block the caller and
 * collect the body in memory. A download task runs on its own detached thread, streams the body to
 * a file and reports through events posted to the GUI thread. Both refuse anything but http and
 * https, and share the escaping and the common options. A task and its thread share one state
 * object, which lives until the last of them and the last queued event let go of it.
 */
#include "runtime/http.h"

#include "runtime/events.h"
#include "runtime/files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <thread>

namespace rt {
namespace {

void global_curl_init() {
    // A static local is initialised once even when several threads arrive together; the others
    // wait until it is done. That matters because downloads call this from their own threads.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
}

size_t append_to_string(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // The full count tells curl that everything was taken; a smaller number would end the transfer
    // with an error.
    return size * count;
}

constexpr long most_redirects = 5;
constexpr const char* web_protocols = "http,https";

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes that never stand unescaped in a URL. GBK names bring bytes from 0x80 up, and the
// catalogs hold names with blanks.
bool needs_escape(std::string_view address, size_t at) {
    const auto byte = static_cast<unsigned char>(address[at]);
    if (byte <= 0x20 || byte >= 0x7F)
        return true;
    // An escape that is already there stays, so an address is not escaped twice: "%20" is kept,
    // while the sign in "100%" or "%zz" becomes "%25".
    if (byte == '%')
        return at + 2 >= address.size() ||
               !(is_hex_digit(address[at + 1]) && is_hex_digit(address[at + 2]));
    return std::string_view("#\"<>\\^`{|}").find(static_cast<char>(byte)) != std::string_view::npos;
}

// The settings every request shares: web protocols only, redirects followed within them.
void set_common_options(CURL* curl, const std::string& url) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, web_protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, web_protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, most_redirects);
    // Keeps curl from using signals for its timeouts, which affect the whole process and do not
    // mix with requests on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
}

// Here "answered" means that the exchange completed, whatever the status: a 404 counts as answered
// and its page is in the body. Callers that need success must look at the status too, as http_read
// does.
HttpAnswer http_request(std::string_view address, bool head_only, const HttpLimits& limits) {
    HttpAnswer answer;
    if (!has_web_scheme(address))
        return answer; // nothing to ask a resolver about
    global_curl_init();
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.client_created = false;
        return answer;
    }
    const std::string url = address_for_transport(address);
    set_common_options(curl, url);
    curl_easy_setopt(curl, CURLOPT_NOBODY, head_only ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to_string);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    // A limit of zero or less is left unset. The low-speed rule needs both of its numbers: the
    // transfer ends after staying below that rate for that many seconds.
    if (limits.total_ms > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_ms));
    if (limits.low_speed_bytes_per_second > 0 && limits.low_speed_seconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                         static_cast<long>(limits.low_speed_bytes_per_second));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_seconds));
    }
    answer.answered = curl_easy_perform(curl) == CURLE_OK;
    // Stays -1 when the server announces no length, so that an unknown size differs from an empty
    // body.
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    answer.content_length = length;
    curl_easy_cleanup(curl);
    if (!answer.answered)
        answer.body.clear(); // part of a body is no answer
    return answer;
}

} // namespace

bool has_web_scheme(std::string_view address) {
    auto starts_with = [address](std::string_view scheme) {
        if (address.size() < scheme.size())
            return false;
        for (size_t i = 0; i < scheme.size(); ++i) {
            char c = address[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != scheme[i])
                return false;
        }
        return true;
    };
    return starts_with("http://") || starts_with("https://");
}

// Escapes byte by byte and does not change the encoding: a GBK name goes out as its GBK bytes. The
// byte 0xC4 gives "%C4", from its high half 12 and its low half 4, and a blank gives "%20".
std::string address_for_transport(std::string_view address) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url;
    url.reserve(address.size());
    for (size_t at = 0; at < address.size(); ++at) {
        if (!needs_escape(address, at)) {
            url += address[at];
            continue;
        }
        const auto byte = static_cast<unsigned char>(address[at]);
        url += '%';
        url += hex[byte >> 4];
        url += hex[byte & 0x0F];
    }
    return url;
}

HttpAnswer http_get(std::string_view address, const HttpLimits& limits) {
    return http_request(address, false, limits);
}
HttpAnswer http_head(std::string_view address, const HttpLimits& limits) {
    return http_request(address, true, limits);
}

std::optional<std::string> http_read(std::string_view address, const HttpLimits& limits) {
    HttpAnswer answer = http_get(address, limits);
    if (!answer.answered || answer.status < 200 || answer.status > 299)
        return std::nullopt;
    return std::move(answer.body);
}

namespace detail {

// What a task shares with its thread. The atomic members may be read or set from either side while
// the transfer runs. The callback, id and bound are set before the thread starts and not changed
// after; the file, the start time and the two plain flags belong to the thread.
struct DownloadState {
    int id = 0;
    std::atomic<bool> released{false};
    std::atomic<bool> started{false};
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> speed{0};
    std::chrono::steady_clock::time_point began;
    std::function<int(DownloadEvent, std::int64_t, int)> on_event;
    std::int64_t most_bytes = 0; // 0: no bound
    FILE* file = nullptr;
    bool announced = false;
    bool too_large = false;

    // Events reach the program on the GUI thread, and never after the task was released.
    void post(DownloadEvent code, std::int64_t value, std::shared_ptr<DownloadState> self) {
        // The release check sits inside the posted work, so it also drops events that were queued
        // before the release. Holding self keeps the state alive until the event has run.
        post_to_gui([self = std::move(self), code, value] {
            if (!self->released && self->on_event)
                self->on_event(code, value, self->id);
        });
    }
};

} // namespace detail

namespace {

std::atomic<int> next_task_id{1};

// What curl's callbacks receive. It carries the shared pointer and not a bare reference, since
// each posted event needs its own share of the state.
struct TransferContext {
    std::shared_ptr<detail::DownloadState> state;
    CURL* curl = nullptr;
};

size_t write_to_file(char* data, size_t size, size_t count, void* opaque) {
    auto* context = static_cast<TransferContext*>(opaque);
    detail::DownloadState& state = *context->state;
    if (!state.announced) {
        // The headers are in: announce the total size before any completion.
        state.announced = true;
        curl_off_t length = -1;
        curl_easy_getinfo(context->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Zero tells the program that the size is unknown.
        state.post(DownloadEvent::SizeKnown, length > 0 ? length : 0, context->state);
    }
    // Checked before anything is written, so that a file over the bound never reaches the disk.
    const auto incoming = static_cast<std::int64_t>(size * count);
    // Subtracting from the bound avoids a sum that could overflow. With a bound of 1000 and 900
    // received, 100 more bytes pass and 101 end the transfer.
    if (state.most_bytes > 0 && incoming > state.most_bytes - state.received) {
        state.too_large = true;
        return 0; // ends the transfer
    }
    size_t written = std::fwrite(data, size, count, state.file);
    state.received += static_cast<std::int64_t>(written * size);
    auto elapsed = std::chrono::steady_clock::now() - state.began;
    // The speed is the average since the start, connecting included: 500000 bytes after 2000 ms
    // give 250000 per second. Within the first millisecond it is left alone, which avoids dividing
    // by zero.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    if (ms > 0)
        state.speed = state.received * 1000 / ms;
    // On a full disk fwrite takes less than it was given, and the smaller number makes curl stop
    // with an error.
    return written * size;
}

// Curl calls this regularly during a transfer, even when no data comes, and a nonzero answer ends
// it. This is how a released task stops its thread.
int stop_when_released(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TransferContext*>(opaque)->state->released ? 1 : 0;
}

// The body of the download thread. Events go out in a fixed order: SizeKnown once data arrives or
// an empty file completes, then Complete or Failed, and Finished last on every path. TooLarge
// comes just before its Failed.
void run_download(std::shared_ptr<detail::DownloadState> state, std::string address,
                  std::string target) {
    global_curl_init();
    state->began = std::chrono::steady_clock::now();
    // An address the transport does not speak fails before any file is made.
    state->file = has_web_scheme(address) ? std::fopen(target.c_str(), "wb") : nullptr;
    CURL* curl = state->file ? curl_easy_init() : nullptr;
    long status = 0;
    CURLcode result = CURLE_FAILED_INIT;
    if (curl) {
        // The body streams to disk through a large buffer; it is never held in memory.
        std::setvbuf(state->file, nullptr, _IOFBF, 1 << 20);
        TransferContext context{state, curl};
        const std::string url = address_for_transport(address);
        set_common_options(curl, url);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_file);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stop_when_released);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
        // A status of 400 or above becomes a curl error, so the server's error page is not written
        // to the target.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
        // A size announced over the bound ends the transfer before the body; a body without
        // an announced size is counted as it arrives.
        if (state->most_bytes > 0)
            curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(state->most_bytes));
        result = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
    }
    // Closing writes out what the large buffer still holds, so a full disk may show only here. The
    // result therefore counts towards success.
    bool closed = state->file && std::fclose(state->file) == 0;
    state->file = nullptr;
    // Only a 200 brings the file itself: a redirect that was not followed, or any other
    // answer, brought a page about it.
    const bool got_the_file = result == CURLE_OK && status == 200;
    // Curl refused the announced size before any body arrived, so write_to_file had no chance to
    // set the flag.
    if (result == CURLE_FILESIZE_EXCEEDED)
        state->too_large = true;
    if (state->too_large) {
        std::remove(target.c_str());
        state->post(DownloadEvent::TooLarge, state->most_bytes, state);
        state->post(DownloadEvent::Failed, status, state);
    } else if (got_the_file && closed) {
        if (!state->announced)
            state->post(DownloadEvent::SizeKnown, 0, state); // an empty body
        state->post(DownloadEvent::Complete, state->received, state);
    } else {
        // A transfer that broke off after a 200 leaves what it had written at the target. When the
        // target could not be opened, closed is false and whatever stands there is left alone.
        if (status != 200 && closed)
            std::remove(target.c_str());
        state->post(DownloadEvent::Failed, status, state);
    }
    state->post(DownloadEvent::Finished, 0, state);
}

} // namespace

DownloadTask::DownloadTask() : state_(std::make_shared<detail::DownloadState>()) {
    state_->id = next_task_id++;
}

// Does not wait for the thread. It only raises the flag, which ends the transfer at curl's next
// progress call and silences later events.
DownloadTask::~DownloadTask() {
    state_->released = true;
}

void DownloadTask::start(const DownloadSettings& settings) {
    // The exchange lets just the first call through, even if two threads call at once; a task
    // cannot be started again.
    if (state_->started.exchange(true))
        return;
    state_->on_event = settings.on_event;
    state_->most_bytes = settings.most_bytes;
    // The thread gets its own copies of both strings, because the caller's settings may be gone
    // before it reads them.
    std::thread(run_download, state_, std::string(settings.address),
                native_path(settings.target_path))
        .detach();
}

std::int64_t DownloadTask::bytes_received() const {
    return state_->received;
}
std::int64_t DownloadTask::speed_bytes_per_second() const {
    return state_->speed;
}
int DownloadTask::id() const {
    return state_->id;
}

int download_initialise(int, int, int) {
    global_curl_init();
    return 1;
}

} // namespace rt
