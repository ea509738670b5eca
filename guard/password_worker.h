// A thread beside the guard's loop that runs the password's hash (tens of milliseconds and
// 64 MB each, one at a time), so that the loop answers every other client meanwhile.
#pragma once

#include "lock/lock_core.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace guard {

class PasswordWorker {
  public:
    PasswordWorker();
    ~PasswordWorker();
    PasswordWorker(const PasswordWorker&) = delete;
    PasswordWorker& operator=(const PasswordWorker&) = delete;

    void start(lock::ConnectionId connection, lock::PasswordWork work);
    // Readable while work is done and not yet taken: the loop polls it.
    int ready_fd() const { return ready_[0]; }
    std::vector<std::pair<lock::ConnectionId, lock::PasswordWork>> take_done();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<lock::ConnectionId, lock::PasswordWork>> waiting_, done_;
    bool stopping_ = false;
    int ready_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace guard
