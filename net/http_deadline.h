// A moment by which a group of network requests must have ended, whatever each of them
// would otherwise be allowed. The start-up makes one for all its requests, so that a service
// that accepts connections and never answers cannot keep the window from appearing.
#pragma once

#include <chrono>

namespace net {

class RequestDeadline {
  public:
    // Ends this long from now.
    explicit RequestDeadline(std::chrono::milliseconds budget);
    // The bound of the start-up's requests (a build setting), counted from now.
    static RequestDeadline for_startup();

    // Time left, never below zero.
    std::chrono::milliseconds remaining() const;
    bool passed() const { return remaining().count() == 0; }
    // The smaller of this time-out and the time left.
    std::chrono::milliseconds bound(std::chrono::milliseconds timeout) const;

  private:
    std::chrono::steady_clock::time_point end_;
};

} // namespace net
