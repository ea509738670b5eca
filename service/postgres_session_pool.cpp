// A bounded pool of libpq sessions: waits for room instead of opening past the bound.
#include "postgres_session_pool.h"

#include <algorithm>
#include <libpq-fe.h>

namespace service {
namespace {

// How often a statement waiting for a session looks at the stop flag, and how long it waits
// before trying again to open a session the server refused (one whose old backend is still
// ending holds the role's last connection for a moment).
constexpr auto recheck_interval = std::chrono::milliseconds(100);

} // namespace

PostgresSessionPool::PostgresSessionPool(std::function<pg_conn*()> open, std::size_t size,
                                         std::chrono::steady_clock::duration longest_idle)
    : open_(std::move(open)), size_(std::max<std::size_t>(1, size)), longest_idle_(longest_idle) {}

PostgresSessionPool::~PostgresSessionPool() {
    for (const IdleSession& idle : idle_)
        PQfinish(idle.session);
}

void PostgresSessionPool::fill() {
    std::unique_lock lock(mutex_);
    while (open_count_ < size_) {
        ++open_count_;
        lock.unlock();
        PGconn* session = open_();
        lock.lock();
        if (!session) {
            --open_count_;
            return; // the server is not there yet: sessions open as statements come
        }
        idle_.push_back({session, std::chrono::steady_clock::now()});
    }
}

void PostgresSessionPool::close_stale_sessions() {
    // The server ends sessions idle past its idle_session_timeout; they are closed here before
    // that, so that a statement never meets a session the server has ended.
    const auto oldest_kept = std::chrono::steady_clock::now() - longest_idle_;
    std::erase_if(idle_, [this, oldest_kept](const IdleSession& idle) {
        if (idle.idle_since >= oldest_kept)
            return false;
        PQfinish(idle.session);
        --open_count_;
        return true;
    });
}

PGconn* PostgresSessionPool::take(std::chrono::steady_clock::time_point deadline,
                                  const std::atomic<bool>& stopping) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping)
            return nullptr;
        close_stale_sessions();
        if (!idle_.empty()) {
            PGconn* session = idle_.back().session;
            idle_.pop_back();
            return session;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return nullptr;
        if (open_count_ < size_) {
            ++open_count_;
            lock.unlock();
            PGconn* session = open_();
            lock.lock();
            if (session)
                return session;
            --open_count_;
            freed_.notify_one();
        }
        freed_.wait_until(lock, std::min(deadline, now + recheck_interval));
    }
}

void PostgresSessionPool::give_back(PGconn* session, bool reusable) {
    {
        std::lock_guard lock(mutex_);
        if (reusable) {
            idle_.push_back({session, std::chrono::steady_clock::now()});
            session = nullptr;
        } else {
            --open_count_;
        }
    }
    freed_.notify_one();
    PQfinish(session);
}

PostgresSessionPool::Use PostgresSessionPool::use() const {
    std::lock_guard lock(mutex_);
    return {size_, open_count_, open_count_ - idle_.size()};
}

} // namespace service
