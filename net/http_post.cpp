/*
 * Sends a POST from a detached worker thread while the caller waits in a PumpingWait. post_within
 * fills a RequestRecord and shares it with run_post, which takes the request out, performs the
 * transfer with libcurl, stores the reply and signals the end. The record's mutex guards this
 * exchange, and its tag tells the caller whether a reply was stored. When the wait times out, the
 * abandoned flag stops the transfer and discards its result.
 */
#include "http_post.h"

#include "runtime/events.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace net {
namespace {

// The record a caller and its worker share. The caller writes the request under the request
// tag; the worker checks it, empties the record and writes its reply under the reply tag.
// Once the caller has given up, the worker writes nothing.
struct RequestRecord {
    static constexpr const char* request_tag = "lanmei-post-request";
    static constexpr const char* reply_tag = "lanmei-post-reply";

    std::mutex mutex;
    // Set once by the caller on time-out and never cleared; read and written under the mutex.
    bool abandoned = false;
    std::string tag;
    std::string address;
    std::string method;
    std::vector<std::string> options; // proxy, user name, password, extra headers, reserved
    std::string header_block;
    std::string body;
};

std::string lower(std::string_view text) {
    // Changes ASCII letters only and keeps the byte count, so offsets found in the result also fit
    // the original text.
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return out;
}

// Collects both headers and body. Returning fewer bytes than were offered would make libcurl abort
// the transfer.
size_t append_text(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// libcurl calls this during the transfer, and a non-zero result aborts it. That is how the
// caller's time-out reaches the worker.
int stop_when_abandoned(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* record = static_cast<RequestRecord*>(opaque);
    std::lock_guard lock(record->mutex);
    return record->abandoned ? 1 : 0;
}

// The shared pointer is taken by value so that the record outlives a caller that has given up.
// Each way out calls finished, or the caller would wait for its whole time-out.
void run_post(std::shared_ptr<RequestRecord> record, std::function<void()> finished) {
    std::string address, method;
    {
        // The lock ends with this block: the progress callback takes the same mutex, so holding it
        // during the transfer would deadlock.
        std::lock_guard lock(record->mutex);
        if (record->tag != RequestRecord::request_tag) {
            finished();
            return;
        }
        address = record->address;
        method = record->method;
        record->tag.clear();
        record->address.clear();
        record->options.clear();
    }
    AddressParts parts = address_parts(address);
    std::string url = "http://" + parts.host + ":" + std::to_string(parts.port) + parts.path;

    // A function-local static is initialised once, even when several workers arrive together.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* curl = ready ? curl_easy_init() : nullptr;
    if (!curl) {
        finished();
        return;
    }
    std::string headers, body;
    // No cache ever answers: libcurl keeps none, and proxies are told not to either.
    curl_slist* extra = curl_slist_append(nullptr, "Cache-Control: no-cache");
    extra = curl_slist_append(extra, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // An empty body with an explicit size of zero keeps libcurl from asking a read callback for
    // data.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, extra);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, post_user_agent);
    // An empty string turns proxies off, including those named in environment variables.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_text);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append_text);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stop_when_abandoned);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, record.get());
    // Keeps libcurl from using signals, which do not suit a process with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // HTTP error statuses still give CURLE_OK here, so an error page counts as a reply.
    CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(extra);

    {
        std::lock_guard lock(record->mutex);
        // On failure the tag stays cleared, which the caller reads as no reply.
        if (!record->abandoned && result == CURLE_OK) {
            record->tag = RequestRecord::reply_tag;
            record->header_block = std::move(headers);
            record->body = std::move(body);
        }
    }
    // Called after the lock is released, so the woken caller can take it at once.
    finished();
}

} // namespace

AddressParts address_parts(std::string_view address) {
    AddressParts parts;
    size_t start = address.find("http://");
    start = start == std::string_view::npos ? 0 : start + 7;
    size_t end = address.find('/', start);
    std::string_view host_and_port =
        address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    size_t colon = host_and_port.find(':');
    parts.host = lower(host_and_port.substr(0, colon));
    if (colon != std::string_view::npos) {
        int port = 0;
        for (char c : host_and_port.substr(colon + 1)) {
            if (c < '0' || c > '9')
                break;
            port = port * 10 + (c - '0');
            // Stopping here keeps a long run of digits from overflowing the int.
            if (port > 65535)
                break;
        }
        parts.port = port;
    }
    // The path starts at the first "/" after the host, found ignoring case.
    size_t host_at = parts.host.empty() ? std::string_view::npos : lower(address).find(parts.host);
    size_t slash =
        host_at == std::string_view::npos ? std::string_view::npos : address.find('/', host_at);
    parts.path = slash == std::string_view::npos ? "/" : std::string(address.substr(slash));
    return parts;
}

namespace {

std::string post_within(std::string_view address, std::chrono::milliseconds timeout) {
    auto record = std::make_shared<RequestRecord>();
    record->tag = RequestRecord::request_tag;
    record->address = std::string(address);
    record->method = "POST";
    record->options.assign(5, std::string());

    rt::PumpingWait wait;
    // Detached because the caller may return while the worker is still blocked; joining would undo
    // the time-out.
    std::thread(run_post, record, wait.finisher()).detach();
    bool finished = wait.wait(static_cast<int>(timeout.count()));

    // Held through the rest of the function, so the worker either stored its reply before this or
    // sees abandoned afterwards.
    std::lock_guard lock(record->mutex);
    if (!finished) {
        // The worker may still be blocked in the network; it will write nothing.
        record->abandoned = true;
        return {};
    }
    if (record->tag != RequestRecord::reply_tag)
        return {};
    return std::move(record->body);
}

} // namespace

std::string http_post_request(std::string_view address, int timeout_seconds) {
    if (timeout_seconds <= 0)
        timeout_seconds = default_post_timeout_seconds;
    return post_within(address, std::chrono::seconds(timeout_seconds));
}

std::string http_post_request(std::string_view address, const RequestDeadline& deadline) {
    const std::chrono::milliseconds timeout =
        deadline.bound(std::chrono::seconds(default_post_timeout_seconds));
    // With no time left, no worker is started.
    if (timeout.count() <= 0)
        return {};
    return post_within(address, timeout);
}

} // namespace net
