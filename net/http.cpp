/*
 * Runs GET and HEAD requests under time limits and reduces their failures to empty texts or
 * negative sizes. The limits come from sync_request_limits; the overloads that take a deadline
 * narrow them through limits_within and send nothing once it has passed. A test override replaces
 * the build's limits on both paths.
 */
#include "http.h"

#include "build_settings.h"
#include "runtime/message_box.h"
#include "runtime/text.h"

namespace net {
namespace {

// While empty, the build settings apply.
std::optional<rt::HttpLimits> limits_for_tests;

// The build's bounds, narrowed to the time the deadline leaves; nothing when it has passed.
std::optional<rt::HttpLimits> limits_within(const RequestDeadline& deadline) {
    rt::HttpLimits limits = sync_request_limits();
    // With 30000 ms allowed and 4000 ms left, total_ms becomes 4000; the low-speed bounds stay as
    // they are.
    const std::chrono::milliseconds left =
        deadline.bound(std::chrono::milliseconds(limits.total_ms));
    if (left.count() <= 0)
        return std::nullopt;
    limits.total_ms = left.count();
    return limits;
}

std::string up_to_zero_byte(const std::string& body) {
    // Without a zero byte, find gives npos and substr copies the whole body.
    return body.substr(0, body.find('\0'));
}

} // namespace

rt::HttpLimits sync_request_limits() {
    if (limits_for_tests)
        return *limits_for_tests;
    rt::HttpLimits limits;
    // Widened before multiplying, so the product is computed in 64 bits.
    limits.total_ms = static_cast<std::int64_t>(build_settings::http_time_limit_seconds) * 1000;
    limits.low_speed_bytes_per_second = build_settings::http_low_speed_bytes_per_second;
    limits.low_speed_seconds = build_settings::http_low_speed_seconds;
    return limits;
}

namespace testing {
void set_sync_request_limits(std::optional<rt::HttpLimits> limits) {
    limits_for_tests = limits;
}
} // namespace testing

std::string http_read_bytes(std::string_view address) {
    // Unlike http_get, this does not cut the body at a zero byte, so binary content keeps its
    // length.
    return rt::http_read(address, sync_request_limits()).value_or("");
}

std::string http_read_bytes(std::string_view address, const RequestDeadline& deadline) {
    std::optional<rt::HttpLimits> limits = limits_within(deadline);
    return limits ? rt::http_read(address, *limits).value_or("") : std::string();
}

HttpReply http_get(std::string_view address) {
    using namespace rt::literals;
    rt::HttpAnswer answer = rt::http_get(address, sync_request_limits());
    // Only a missing client is reported to the user; a request without an answer returns status 0
    // silently.
    if (!answer.client_created) {
        rt::message_box("创建对象失败！"_gbk, "错误"_gbk, rt::MessageIcon::Information);
        return {};
    }
    if (!answer.answered)
        return {};
    return HttpReply{answer.status, up_to_zero_byte(answer.body)};
}

std::string http_get_text(std::string_view address) {
    // Error pages come back as the server sent them.
    return http_get(address).body;
}

namespace {
std::int64_t remote_size_of(const rt::HttpAnswer& answer) {
    // Tested first, because otherwise a missing client could be reported as -1 instead of -2.
    if (!answer.client_created)
        return -2;
    if (!answer.answered || answer.status != 200)
        return -1;
    // A 200 without Content-Length counts as an unavailable file for the callers.
    return answer.content_length >= 0 ? answer.content_length : 0;
}
} // namespace

std::int64_t http_remote_size(std::string_view address) {
    return remote_size_of(rt::http_head(address, sync_request_limits()));
}

std::int64_t http_remote_size(std::string_view address, const RequestDeadline& deadline) {
    std::optional<rt::HttpLimits> limits = limits_within(deadline);
    // A passed deadline looks to the caller like a request without an answer.
    return limits ? remote_size_of(rt::http_head(address, *limits)) : -1;
}

} // namespace net
