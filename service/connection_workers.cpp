// A task queue for httplib whose threads grow with the open connections.
#include "connection_workers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>
#include <vector>

namespace service {
namespace {

// A thread beyond the kept ones ends after this long without a connection to answer.
constexpr auto extra_thread_idle = std::chrono::seconds(10);

class ConnectionWorkers : public httplib::TaskQueue {
  public:
    ConnectionWorkers(std::size_t kept, std::size_t most)
        : kept_(kept), most_(std::max(kept, most)) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < kept_; ++i)
            start_thread();
    }
    ~ConnectionWorkers() override { shutdown(); }

    void enqueue(std::function<void()> connection) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(connection));
            // Every waiting thread is already promised a job: one more is started while
            // there is room, so that a connection never waits behind slow ones.
            if (idle_ < jobs_.size() && running_ < most_)
                start_thread();
        }
        job_added_.notify_one();
    }

    void shutdown() override {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        job_added_.notify_all();
        std::unique_lock lock(mutex_);
        all_ended_.wait(lock, [this] { return running_ == 0; });
        threads.swap(ended_);
        lock.unlock();
        for (std::thread& thread : threads)
            thread.join();
    }

  private:
    // Called with the lock held.
    void start_thread() {
        ++running_;
        threads_started_.emplace_back([this] { work(); });
        // Threads that ended are joined as new ones start, so none is left behind.
        for (std::thread& thread : ended_)
            thread.join();
        ended_.clear();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool extra = running_ > kept_;
            const bool woken =
                job_added_.wait_for(lock, extra ? extra_thread_idle : std::chrono::hours(24 * 365),
                                    [this] { return !jobs_.empty() || stopping_; });
            --idle_;
            // Counted again now: several extra threads may time out together.
            if (jobs_.empty() && (stopping_ || (!woken && running_ > kept_)))
                break;
            if (jobs_.empty())
                continue;
            std::function<void()> connection = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            connection();
            lock.lock();
        }
        // This thread's own handle moves to the ended list, to be joined by another.
        const std::thread::id me = std::this_thread::get_id();
        for (auto it = threads_started_.begin(); it != threads_started_.end(); ++it)
            if (it->get_id() == me) {
                ended_.push_back(std::move(*it));
                threads_started_.erase(it);
                break;
            }
        --running_;
        if (running_ == 0)
            all_ended_.notify_all();
    }

    const std::size_t kept_, most_;
    std::mutex mutex_;
    std::condition_variable job_added_, all_ended_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_started_, ended_;
    std::size_t running_ = 0, idle_ = 0;
    bool stopping_ = false;
};

} // namespace

httplib::TaskQueue* new_connection_workers(std::size_t kept, std::size_t most) {
    return new ConnectionWorkers(kept, most);
}

} // namespace service
