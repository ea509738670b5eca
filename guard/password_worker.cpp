#include "password_worker.h"

#include <fcntl.h>
#include <unistd.h>

namespace guard {

PasswordWorker::PasswordWorker() {
    if (pipe2(ready_, O_CLOEXEC | O_NONBLOCK) != 0)
        ready_[0] = ready_[1] = -1;
    thread_ = std::thread([this] { run(); });
}

PasswordWorker::~PasswordWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    for (int fd : ready_)
        if (fd >= 0)
            close(fd);
}

void PasswordWorker::start(lock::ConnectionId connection, lock::PasswordWork work) {
    {
        std::lock_guard lock(mutex_);
        waiting_.emplace_back(connection, std::move(work));
    }
    wake_.notify_one();
}

std::vector<std::pair<lock::ConnectionId, lock::PasswordWork>> PasswordWorker::take_done() {
    char drained[64];
    while (read(ready_[0], drained, sizeof drained) > 0) {
    }
    std::lock_guard lock(mutex_);
    std::vector<std::pair<lock::ConnectionId, lock::PasswordWork>> done(
        std::make_move_iterator(done_.begin()), std::make_move_iterator(done_.end()));
    done_.clear();
    return done;
}

void PasswordWorker::run() {
    while (true) {
        std::pair<lock::ConnectionId, lock::PasswordWork> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        job.second.run();
        {
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(job));
        }
        const char done = 1;
        [[maybe_unused]] const ssize_t told = write(ready_[1], &done, 1);
    }
}

} // namespace guard
