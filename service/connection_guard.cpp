/*
 * One event thread accepts connections, peeks at what each has sent and queues a job for a worker
 * once a whole head is there. The worker runs the answer callback and then either closes the
 * connection or puts it on a returned list and wakes the event thread, which watches it again.
 * What is being waited for, and until when, belongs to the event thread and needs no lock; the
 * counts, the returned list and the stop flag are shared and need the mutex. Starting comes before
 * stopping, and stopping joins the event thread before it shuts the workers down.
 */
#include "connection_guard.h"

#include "connection_workers.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace service {
namespace {

using Clock = std::chrono::steady_clock;

// A head that fills this much without ending is handed on as it is, for the HTTP library to
// refuse (its request line and header bounds are smaller).
constexpr std::size_t head_peek_bytes = 16 * 1024;
// When descriptors run out, accepting rests this long instead of spinning on the listener.
constexpr auto accept_rest = std::chrono::milliseconds(100);
// Bounds one batch, not the connections: descriptors ready beyond it are reported by the next
// wait.
constexpr int events_per_wait = 64;

// Content-Length must match the body: "too many requests" is 3 + 1 + 4 + 1 + 8 = 17 bytes.
constexpr std::string_view refusal = "HTTP/1.1 429 Too Many Requests\r\n"
                                     "Content-Type: text/plain\r\n"
                                     "Content-Length: 17\r\n"
                                     "Connection: close\r\n"
                                     "\r\n"
                                     "too many requests";

std::string numeric_address(const sockaddr_storage& peer) {
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text,
                  sizeof text);
    return text;
}

// Accepts a blank line written with bare line feeds as well as with CRLF. Body bytes after the
// blank line do not matter.
bool head_is_complete(std::string_view bytes) {
    return bytes.find("\r\n\r\n") != std::string_view::npos ||
           bytes.find("\n\n") != std::string_view::npos;
}

} // namespace

struct ConnectionGuard::Impl {
    // A connection the event thread waits on for a whole request head.
    struct Waiting {
        ReadyConnection connection;
        // A kept connection before the first byte of its next request.
        bool idle = false;
        // Also half of this connection's key in `endings`; the two change together.
        Clock::time_point ends;
    };

    int listener = -1;
    GuardLimits limits;
    Answer answer;
    std::unique_ptr<httplib::TaskQueue> workers;
    int epoll_fd = -1, wake_fd = -1;
    std::thread thread;

    // The event thread's own.
    std::unordered_map<int, Waiting> waiting;
    // Ordered by time, so the first pair is the next to end; the socket keeps apart connections
    // that end at the same instant. Each pair has its entry in `waiting`.
    std::set<std::pair<Clock::time_point, int>> endings;
    // The clock's epoch value means that accepting is not resting.
    Clock::time_point accepting_rests_until{};

    // Shared with the workers.
    mutable std::mutex mutex;
    bool stopping = false;
    std::map<std::string, std::size_t> per_address;
    // Includes connections held by workers and those of uncounted addresses.
    std::size_t open = 0;
    std::vector<ReadyConnection> returned;

    // Asked on admission and again on release, and both must get the same answer or the count
    // would drift; `limits` therefore stays unchanged once serving begins.
    bool is_counted(const std::string& address) const {
        if (limits.connections_per_address == 0)
            return false;
        for (const std::string& uncounted : limits.uncounted_addresses)
            if (address == uncounted)
                return false;
        return true;
    }

    // Takes a place for the connection or changes nothing. With a cap of 64, the 64th connection
    // finds 63 held and makes it 64; the 65th finds 64 and is refused. A new entry starts at 0,
    // below any cap that counts, so a refusal never leaves an empty entry behind.
    bool admit(const std::string& address) {
        std::lock_guard lock(mutex);
        if (is_counted(address)) {
            std::size_t& held = per_address[address];
            if (held >= limits.connections_per_address)
                return false;
            ++held;
        }
        ++open;
        return true;
    }

    // Closes a connection and gives its place back; the lock is held.
    void release_locked(int socket, const std::string& address) {
        // From here the kernel may give the same number to a new connection, so the socket must
        // already be out of `waiting` and `endings`.
        close(socket);
        --open;
        if (is_counted(address)) {
            auto held = per_address.find(address);
            if (held != per_address.end() && --held->second == 0)
                per_address.erase(held);
        }
    }

    void release(int socket, const std::string& address) {
        std::lock_guard lock(mutex);
        release_locked(socket, address);
    }

    // Wakes add up in the counter until it is read, so one event can stand for several returned
    // connections.
    void wake() {
        const std::uint64_t one = 1;
        ssize_t written = write(wake_fd, &one, sizeof one);
        (void)written; // a full counter already wakes the thread
    }

    void watch(ReadyConnection connection, bool idle) {
        const int socket = connection.socket;
        const Clock::time_point ends =
            Clock::now() + (idle ? limits.keep_alive_idle : limits.request_deadline);
        epoll_event event{};
        // Edge-triggered: the head is only peeked at, so the socket stays readable until a
        // worker reads it, and each new piece of it is one event.
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        event.data.fd = socket;
        // Adding a socket that is already readable reports it at once, so bytes that came before
        // this call are not missed. The event is handled later on this same thread, when the entry
        // below exists.
        if (epoll_ctl(epoll_fd, EPOLL_CTL_ADD, socket, &event) != 0) {
            release(socket, connection.client_address);
            return;
        }
        endings.emplace(ends, socket);
        waiting[socket] = Waiting{std::move(connection), idle, ends};
    }

    // The connection leaves the event thread: to be closed, or handed to a worker.
    Waiting unwatch(std::unordered_map<int, Waiting>::iterator found) {
        Waiting left = std::move(found->second);
        endings.erase({left.ends, found->first});
        // The socket stays open with the worker. Left registered, it would go on raising events
        // here, and adding it again on its return would fail.
        epoll_ctl(epoll_fd, EPOLL_CTL_DEL, found->first, nullptr);
        waiting.erase(found);
        return left;
    }

    void drop(int socket) {
        auto found = waiting.find(socket);
        if (found == waiting.end())
            return;
        Waiting left = unwatch(found);
        release(socket, left.connection.client_address);
    }

    void accept_all() {
        for (;;) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            // Non-blocking matters beyond accepting: look_at peeks without a flag of its own, and
            // a blocking socket would hold up the whole event thread.
            const int socket = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length,
                                       SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (socket < 0) {
                // These concern one call or one connection that has already gone, so the next is
                // tried. An empty backlog ends the loop below.
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    rest_accepting();
                return;
            }
            // Replies leave without waiting for the peer's acknowledgement of the last piece.
            const int on = 1;
            setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::string address = numeric_address(peer);
            if (!admit(address)) {
                ssize_t sent =
                    send(socket, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                (void)sent; // a refusal is told where it can be
                // Closed directly, not through release: admit counted nothing for it.
                close(socket);
                continue;
            }
            watch(ReadyConnection{socket, std::move(address), {}, 0}, false);
        }
    }

    // The listener stays registered with an empty event mask. It is level-triggered, so
    // connections left in the backlog would otherwise end each wait immediately.
    void rest_accepting() {
        epoll_event event{};
        event.data.fd = listener;
        epoll_ctl(epoll_fd, EPOLL_CTL_MOD, listener, &event);
        accepting_rests_until = Clock::now() + accept_rest;
    }

    void resume_accepting_when_rested(Clock::time_point now) {
        if (accepting_rests_until == Clock::time_point{} || now < accepting_rests_until)
            return;
        accepting_rests_until = {};
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listener;
        epoll_ctl(epoll_fd, EPOLL_CTL_MOD, listener, &event);
    }

    // Looks at what has arrived, without taking it: a whole head goes to a worker.
    void look_at(int socket) {
        auto found = waiting.find(socket);
        if (found == waiting.end())
            return;
        char head[head_peek_bytes];
        const ssize_t got = recv(socket, head, sizeof head, MSG_PEEK);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // Zero means the peer closed with nothing left to read. If it closed after part of a head,
        // those bytes are still peeked at, and the connection ends at its deadline instead.
        if (got <= 0) {
            drop(socket);
            return;
        }
        Waiting& entry = found->second;
        if (entry.idle) {
            // The next request has begun: it has the whole deadline from now.
            entry.idle = false;
            // The pair is found by its old time, so it goes before `ends` changes. With the
            // default limits, a first byte 0.4 s into the idle second moves the ending to 10.4 s;
            // later bytes do not move it again.
            endings.erase({entry.ends, socket});
            entry.ends = Clock::now() + limits.request_deadline;
            endings.emplace(entry.ends, socket);
        }
        if (static_cast<std::size_t>(got) < sizeof head &&
            !head_is_complete(std::string_view(head, static_cast<std::size_t>(got))))
            return;
        // `found` and `entry` are invalid after this; only `ready` may be used.
        Waiting ready = unwatch(found);
        // The same instant that bounded the head, so a head that took 4 s of 10 leaves 6 s for the
        // rest of the request.
        ready.connection.deadline = ready.ends;
        workers->enqueue([this, connection = std::move(ready.connection)]() mutable {
            const bool keep = answer(connection);
            finished(std::move(connection), keep);
        });
    }

    // On a worker: the connection comes back to wait for its next request, or is closed.
    void finished(ReadyConnection connection, bool keep) {
        // Checking `stopping` and adding to `returned` happen under one lock. A connection is thus
        // either added before the stop, and closed by run's last sweep, or sees the stop and is
        // closed here.
        std::lock_guard lock(mutex);
        if (!keep || stopping) {
            release_locked(connection.socket, connection.client_address);
            return;
        }
        returned.push_back(std::move(connection));
        wake();
    }

    void take_returned() {
        std::uint64_t count = 0;
        // The counter is cleared before the list is taken. The other way round, a connection
        // returned between the two steps would lose its wake and sit unwatched until some other
        // event.
        ssize_t got = read(wake_fd, &count, sizeof count);
        (void)got;
        // Swapped out so that watch runs without the lock: when it fails it calls release, which
        // locks the same mutex.
        std::vector<ReadyConnection> back;
        {
            std::lock_guard lock(mutex);
            back.swap(returned);
        }
        for (ReadyConnection& connection : back)
            watch(std::move(connection), true);
    }

    void end_overdue(Clock::time_point now) {
        // Each drop removes the first pair, which moves the loop on.
        while (!endings.empty() && endings.begin()->first <= now)
            drop(endings.begin()->second);
    }

    // The time until the nearest ending or the end of an accepting rest: -1 waits without limit, 0
    // does not wait, and 1.2 ms left becomes 2.
    int wait_ms(Clock::time_point now) const {
        Clock::time_point next = Clock::time_point::max();
        if (!endings.empty())
            next = endings.begin()->first;
        if (accepting_rests_until != Clock::time_point{})
            next = std::min(next, accepting_rests_until);
        if (next == Clock::time_point::max())
            return -1;
        if (next <= now)
            return 0;
        // Rounded up, so that the wait never ends just before what it waits for.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
    }

    void run() {
        epoll_event events[events_per_wait];
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
            }
            const int count = epoll_wait(epoll_fd, events, events_per_wait, wait_ms(Clock::now()));
            for (int i = 0; i < count; ++i) {
                const int socket = events[i].data.fd;
                if (socket == listener)
                    accept_all();
                else if (socket == wake_fd)
                    take_returned();
                else
                    look_at(socket);
            }
            // Endings are checked after the events, so a whole head seen in the same round as its
            // ending still goes to a worker.
            const Clock::time_point now = Clock::now();
            resume_accepting_when_rested(now);
            end_overdue(now);
        }
        // Before the lock is taken, as drop takes it itself. Connections still with workers are
        // not here; finished closes them.
        while (!waiting.empty())
            drop(waiting.begin()->first);
        std::lock_guard lock(mutex);
        for (ReadyConnection& connection : returned)
            release_locked(connection.socket, connection.client_address);
        returned.clear();
    }
};

ConnectionGuard::ConnectionGuard(int listening_socket, GuardLimits limits, Answer answer,
                                 std::size_t kept_workers, std::size_t most_workers)
    : impl_(std::make_unique<Impl>()) {
    impl_->listener = listening_socket;
    impl_->limits = std::move(limits);
    impl_->answer = std::move(answer);
    // The kept worker threads start here already, before start() is called.
    impl_->workers.reset(new_connection_workers(kept_workers, most_workers));
}

// Both descriptors are closed only after the event thread has been joined. After a failed start
// there is no thread, and whichever descriptors were opened are closed here.
ConnectionGuard::~ConnectionGuard() {
    stop();
    if (impl_->epoll_fd >= 0)
        close(impl_->epoll_fd);
    if (impl_->wake_fd >= 0)
        close(impl_->wake_fd);
}

bool ConnectionGuard::start() {
    Impl& impl = *impl_;
    // accept_all calls accept until nothing is left, which on a blocking listener would never
    // return to the event loop.
    const int flags = fcntl(impl.listener, F_GETFL);
    if (flags < 0 || fcntl(impl.listener, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    impl.epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    impl.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl.epoll_fd < 0 || impl.wake_fd < 0)
        return false;
    for (int watched : {impl.listener, impl.wake_fd}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = watched;
        if (epoll_ctl(impl.epoll_fd, EPOLL_CTL_ADD, watched, &event) != 0)
            return false;
    }
    // Last, since the thread uses the descriptors and registrations made above.
    impl.thread = std::thread([&impl] { impl.run(); });
    return true;
}

// Does nothing without a running event thread, so a second call is harmless. `stopping` is never
// reset: a guard serves once.
void ConnectionGuard::stop() {
    Impl& impl = *impl_;
    if (!impl.thread.joinable())
        return;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
    }
    impl.wake();
    // Joined before the workers shut down, so no new job can be queued behind the shutdown.
    impl.thread.join();
    // Requests being answered finish; their connections are closed as they come back.
    impl.workers->shutdown();
}

std::size_t ConnectionGuard::open_connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open;
}

} // namespace service
