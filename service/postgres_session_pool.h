// The gateway's sessions with PostgreSQL: at most a fixed number open at once, so that every
// copy of the service together stays within the role's connection limit (the loader sets it
// from the copies and this size). A statement takes an idle session or opens one while there
// is room, and otherwise waits for one to come free, up to its deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

struct pg_conn;

namespace service {

class PostgresSessionPool {
  public:
    // `open` makes a session (null when it cannot); `longest_idle` is how long an idle session
    // is kept before it is closed rather than used.
    PostgresSessionPool(std::function<pg_conn*()> open, std::size_t size,
                        std::chrono::steady_clock::duration longest_idle);
    ~PostgresSessionPool();
    PostgresSessionPool(const PostgresSessionPool&) = delete;
    PostgresSessionPool& operator=(const PostgresSessionPool&) = delete;

    // Opens sessions until the pool is full or one cannot be opened.
    void fill();
    // A session for one statement; null when none came free or could be opened before
    // `deadline`, or when `stopping` is set.
    pg_conn* take(std::chrono::steady_clock::time_point deadline,
                  const std::atomic<bool>& stopping);
    // Hands a taken session back: kept for the next statement when `reusable`, closed
    // otherwise.
    void give_back(pg_conn* session, bool reusable);

    struct Use {
        std::size_t size = 0, open = 0, in_use = 0;
    };
    Use use() const;

  private:
    struct IdleSession {
        pg_conn* session;
        std::chrono::steady_clock::time_point idle_since;
    };
    void close_stale_sessions();

    std::function<pg_conn*()> open_;
    const std::size_t size_;
    const std::chrono::steady_clock::duration longest_idle_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<IdleSession> idle_;
    std::size_t open_count_ = 0;
};

} // namespace service
