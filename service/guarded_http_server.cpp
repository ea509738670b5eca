/*
 * Lets httplib parse and answer requests on a socket that was accepted elsewhere. answer() wraps
 * the socket in a DeadlineStream and hands it to process_request, once for each request whose
 * bytes have already arrived. The stream's buffer lives only as long as that call, so the
 * connection may be handed back only when the buffer is empty. The socket is not closed here: the
 * return value says whether it can be kept.
 */
#include "guarded_http_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace service {
namespace {

using Clock = std::chrono::steady_clock;

// A reply that cannot be sent on for this long (the client has stopped reading) is given up.
constexpr auto write_stall_bound = std::chrono::seconds(5);
// Requests are read through a buffer: httplib reads a head a byte at a time.
constexpr std::size_t read_buffer_bytes = 4096;

bool wait_for(int socket, short events, std::chrono::milliseconds bound) {
    pollfd watched{socket, events, 0};
    for (;;) {
        // A negative timeout would make poll wait for ever, so a deadline already past becomes 0,
        // a single look without waiting.
        const int ready =
            poll(&watched, 1, static_cast<int>(std::max<long long>(bound.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        // An error or a hang-up also counts as ready; the recv or send that follows then reports
        // it.
        return ready > 0;
    }
}

void numeric_name(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
    char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// A connection's socket as httplib reads and writes it, every read bounded by the request's
// deadline.
class DeadlineStream : public httplib::Stream {
  public:
    DeadlineStream(int socket, Clock::time_point deadline) : socket_(socket), deadline_(deadline) {}

    void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }
    bool has_buffered_bytes() const { return taken_ < buffered_; }

    // Buffered bytes count as readable even past the deadline, since they need no wait. The time
    // left is rounded up: with 0.4 ms to go, poll waits 1 ms instead of returning at once.
    bool is_readable() const override {
        return has_buffered_bytes() ||
               wait_for(socket_, POLLIN,
                        std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()));
    }
    bool is_writable() const override {
        return wait_for(socket_, POLLOUT,
                        std::chrono::duration_cast<std::chrono::milliseconds>(write_stall_bound));
    }

    ssize_t read(char* into, size_t size) override {
        if (!has_buffered_bytes()) {
            // A large read goes straight to the caller's memory. That keeps the byte order only
            // because the buffer is empty at this point.
            if (size >= read_buffer_bytes)
                return receive(into, size);
            const ssize_t got = receive(buffer_, sizeof buffer_);
            if (got <= 0)
                return got;
            taken_ = 0;
            buffered_ = static_cast<std::size_t>(got);
        }
        // May give less than asked: with 300 bytes buffered and 10 taken, a read of 500 returns
        // 290, and the next one goes to the socket.
        const std::size_t given = std::min(size, buffered_ - taken_);
        std::memcpy(into, buffer_ + taken_, given);
        taken_ += given;
        return static_cast<ssize_t>(given);
    }

    ssize_t write(const char* from, size_t size) override {
        for (;;) {
            if (!is_writable())
                return -1;
            // May send only part of the bytes, and the count tells the caller so. MSG_NOSIGNAL
            // turns a closed peer into an error return, where SIGPIPE would by default end the
            // process.
            const ssize_t sent = send(socket_, from, size, MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            return sent;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            numeric_name(address, length, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            numeric_name(address, length, ip, port);
    }
    socket_t socket() const override { return socket_; }

  private:
    // Past the deadline nothing more is read: the request is given up.
    ssize_t receive(char* into, size_t size) {
        // Called only with an empty buffer; otherwise is_readable() would say yes without polling.
        // Each retry polls again with the time that is then left, and 0 means the client closed
        // its side.
        for (;;) {
            if (!is_readable())
                return -1;
            const ssize_t got = recv(socket_, into, size, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            return got;
        }
    }

    int socket_;
    Clock::time_point deadline_;
    char buffer_[read_buffer_bytes];
    // taken_ never exceeds buffered_; when they are equal the buffer is empty.
    std::size_t taken_ = 0, buffered_ = 0;
};

} // namespace

bool GuardedHttpServer::answer(ReadyConnection& connection,
                               std::chrono::milliseconds request_deadline) {
    DeadlineStream stream(connection.socket, connection.deadline);
    for (;;) {
        // With a maximum of 5 and 4 requests answered, 4 + 1 reaches 5, so this one is the last
        // and httplib is told to close after it.
        const bool last = connection.requests_answered + 1 >= keep_alive_max_count_;
        bool closed = false;
        const bool answered = process_request(stream, last, closed, nullptr);
        ++connection.requests_answered;
        if (!answered || closed || last)
            return false;
        // Bytes of the next request already read here cannot go back to the guard.
        if (!stream.has_buffered_bytes())
            return true;
        stream.set_deadline(Clock::now() + request_deadline);
    }
}

void GuardedHttpServer::begin_serving(int listening_socket) {
    svr_sock_ = listening_socket;
}

void GuardedHttpServer::end_serving() {
    svr_sock_ = INVALID_SOCKET;
}

} // namespace service
