/*
 * Puts a crowd of simulated clients through a list of HTTP requests from one thread and gathers
 * counts, times and errors for each kind of request. Each client owns one easy handle, set up anew
 * by send() for every request and then added to the shared multi handle. When a transfer ends,
 * run_start_ups() finds the client through the handle's private pointer, checks its answer and
 * sends its next request at once. Body bytes reach the client's Answer through keep_body() while
 * the loop drives libcurl, so nothing here needs a lock.
 */
#include "start_up_load.h"

#include <algorithm>
#include <cmath>
#include <curl/curl.h>
#include <stdexcept>
#include <sys/resource.h>

namespace load {
namespace {

using Clock = std::chrono::steady_clock;

// A body is counted whole but only its start is kept: enough for every check.
constexpr std::size_t kept_body_bytes = 4096;
constexpr long request_timeout_ms = 30000;
constexpr long connect_timeout_ms = 10000;
constexpr std::size_t errors_kept = 5;
// The program's own POST user agent.
constexpr const char* user_agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// libcurl holds the address of a Family and of its answer during a transfer, so neither may move
// while one is in flight.
struct Family {
    CURL* easy = nullptr;
    // Index into the start-up list of the request to send or in flight; coming back to 0 marks a
    // completed start-up.
    std::size_t step = 0;
    int start_ups_done = 0;
    Clock::time_point joins;
    Clock::time_point sent;
    bool joined = false;
    bool finished = false;
    Answer answer;
};

// libcurl aborts a transfer when this returns fewer bytes than it was given, so the full count
// goes back even when nothing more is kept.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* opaque) {
    auto* answer = static_cast<Answer*>(opaque);
    const std::size_t bytes = size * count;
    answer->body_bytes += bytes;
    // The hash so far seeds the next piece, so the result does not depend on how libcurl splits
    // the body.
    answer->body_hash = content_hash(std::string_view(data, bytes), answer->body_hash);
    // With 4000 bytes kept and a piece of 1000, only 96 more are appended and the start stays at
    // 4096.
    if (answer->body_start.size() < kept_body_bytes)
        answer->body_start.append(data,
                                  std::min(bytes, kept_body_bytes - answer->body_start.size()));
    return bytes;
}

// Only prepares the handle; the caller adds it to the multi handle. `headers` must outlive the
// transfer, as libcurl keeps the pointer and not a copy.
void send(Family& family, const StartUpRequest& request, int port, curl_slist* headers) {
    CURL* easy = family.easy;
    // Clears the last request's options, so that a HEAD's NOBODY does not carry over to the next
    // GET; the private pointer goes too and is set again below.
    curl_easy_reset(easy);
    family.answer = Answer{};
    family.answer.body_hash = empty_content_hash;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + request.target();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &family);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // The program makes a new connection for every request.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request_timeout_ms);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &family.answer);
    if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    }
    // Taken last, so the measured time includes connecting but not the making of the address.
    family.sent = Clock::now();
}

double cpu_seconds_of_this_process() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

std::uint64_t content_hash(std::string_view bytes, std::uint64_t hash) {
    // The byte must be unsigned: a negative char would be sign-extended and change the upper bits
    // of the hash. The product wraps modulo 2^64, as FNV-1a wants.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

const char* kind_name(RequestKind kind) {
    switch (kind) {
    case RequestKind::entry_page:
        return "entry page";
    case RequestKind::server_time:
        return "server time (x2)";
    case RequestKind::opening_head:
        return "HEAD ks.swf";
    case RequestKind::update_query:
        return "update query";
    case RequestKind::catalog:
        return "catalog";
    case RequestKind::content:
        return "1 MB content";
    }
    return "?";
}

bool is_static(RequestKind kind) {
    return kind != RequestKind::server_time && kind != RequestKind::update_query;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, without interpolation: for 100 values and a share of 0.99 the rank is 99, the
    // second largest, so one failure leaves the p99 finite and two make it infinite.
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

LoadFigures run_start_ups(int port, const std::vector<StartUpRequest>& start_up, int families,
                          int start_ups, std::chrono::milliseconds duration) {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready || start_up.empty() || families <= 0)
        throw std::runtime_error("cannot start the load");
    CURLM* multi = curl_multi_init();
    curl_slist* post_headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    post_headers = curl_slist_append(post_headers, "Pragma: no-cache");

    LoadFigures figures;
    // Sized once and never grown, because libcurl is given pointers to the elements.
    std::vector<Family> crowd(static_cast<std::size_t>(families));
    const double cpu_at_start = cpu_seconds_of_this_process();
    const Clock::time_point began = Clock::now();
    const Clock::time_point stop_sending = began + duration;
    // Families join one after another over the first second, as families come home.
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        crowd[i].easy = curl_easy_init();
        // With four families the turns come at 0, 250, 500 and 750 ms; they ascend, so the joining
        // loop can stop at the first one not yet due.
        crowd[i].joins = began + std::chrono::microseconds(1'000'000 * i / crowd.size());
        if (!crowd[i].easy)
            throw std::runtime_error("cannot make a transfer");
    }
    std::size_t joined = 0, in_flight = 0;
    Clock::time_point last_end = began;

    while (true) {
        const Clock::time_point now = Clock::now();
        for (; joined < crowd.size() && crowd[joined].joins <= now; ++joined) {
            Family& family = crowd[joined];
            // A family whose turn comes too late still counts as joined; otherwise the loop's end
            // condition would never hold.
            if (now >= stop_sending) {
                family.finished = true;
                continue;
            }
            send(family, start_up[0], port, post_headers);
            curl_multi_add_handle(multi, family.easy);
            ++in_flight;
        }
        if (joined == crowd.size() && in_flight == 0)
            break;

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // The message is no longer valid once its handle leaves the multi handle, so handle
            // and result are copied out first.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            Family* family = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &family);
            const Clock::time_point ended = Clock::now();
            last_end = ended;
            const StartUpRequest& request = start_up[family->step];
            KindFigures& kind = figures.kinds[static_cast<std::size_t>(request.kind)];
            ++kind.count;
            figures.body_bytes += family->answer.body_bytes;
            if (result == CURLE_OK) {
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &family->answer.status);
                curl_off_t length = -1;
                curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                family->answer.content_length = length;
            }
            if (result == CURLE_OK && request.is_right(family->answer)) {
                kind.milliseconds.push_back(
                    std::chrono::duration<double, std::milli>(ended - family->sent).count());
            } else {
                // Failures get an entry too, so the list has one value for each request counted.
                kind.milliseconds.push_back(failed_milliseconds);
                ++kind.errors;
                if (figures.first_errors.size() < errors_kept)
                    figures.first_errors.push_back(
                        std::string(kind_name(request.kind)) + ": " +
                        (result != CURLE_OK
                             ? curl_easy_strerror(result)
                             : "status " + std::to_string(family->answer.status) + ", " +
                                   std::to_string(family->answer.body_bytes) + " bytes"));
            }
            // The handle must leave the multi handle before send() resets it and it is added
            // again.
            curl_multi_remove_handle(multi, easy);
            --in_flight;
            family->step = (family->step + 1) % start_up.size();
            if (family->step == 0)
                ++family->start_ups_done;
            const bool more = start_ups == 0 || family->start_ups_done < start_ups;
            if (more && ended < stop_sending) {
                send(*family, start_up[family->step], port, post_headers);
                curl_multi_add_handle(multi, easy);
                ++in_flight;
            } else {
                family->finished = true;
            }
        }
        // Wakes for the network, or by the next family's turn to join.
        int wait_ms = 100;
        // Waits at most 100 ms, and 0 when the next turn is already due; once all have joined,
        // network activity or libcurl's own timers end the poll early.
        if (joined < crowd.size())
            wait_ms = static_cast<int>(
                std::clamp<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          crowd[joined].joins - Clock::now())
                                          .count(),
                                      0, 100));
        curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    }
    figures.seconds = std::chrono::duration<double>(last_end - began).count();
    figures.generator_cpu_seconds = cpu_seconds_of_this_process() - cpu_at_start;
    // Each easy handle has left the multi handle by now; the header list goes last because the
    // easy handles may still point to it.
    for (Family& family : crowd)
        curl_easy_cleanup(family.easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(post_headers);
    return figures;
}

} // namespace load
