/*
 * Fixes an end time on the steady clock, so that changes to the system time do not move it and
 * requests made in turn share one budget.
 */
#include "http_deadline.h"

#include "build_settings.h"

#include <algorithm>

namespace net {

RequestDeadline::RequestDeadline(std::chrono::milliseconds budget)
    : end_(std::chrono::steady_clock::now() + budget) {}

RequestDeadline RequestDeadline::for_startup() {
    return RequestDeadline(std::chrono::seconds(build_settings::startup_network_seconds));
}

std::chrono::milliseconds RequestDeadline::remaining() const {
    // The cast drops fractions, so less than one millisecond left already counts as passed.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end_ - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

std::chrono::milliseconds RequestDeadline::bound(std::chrono::milliseconds timeout) const {
    return std::min(timeout, remaining());
}

} // namespace net
