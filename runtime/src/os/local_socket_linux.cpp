// The local line client on POSIX sockets.
#include "runtime/local_socket.h"

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace rt {

LocalLineClient::LocalLineClient(std::string socket_path) : socket_path_(std::move(socket_path)) {}

LocalLineClient::~LocalLineClient() {
    disconnect();
}

void LocalLineClient::disconnect() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::optional<std::string> LocalLineClient::ask(std::string_view line, int timeout_ms) {
    if (fd_ < 0) {
        sockaddr_un address{};
        // An equal length is refused too: the zeroed array must keep one byte for the terminating
        // null.
        if (socket_path_.size() >= sizeof address.sun_path)
            return std::nullopt;
        address.sun_family = AF_UNIX;
        socket_path_.copy(address.sun_path, socket_path_.size());
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            disconnect();
            return std::nullopt;
        }
    }
    const std::string request = std::string(line) + "\n";
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE. A partial send counts
    // as a failure, and closing then keeps the next request from being joined to half a line.
    if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        disconnect();
        return std::nullopt;
    }
    // One deadline covers all reads of the reply, so a slow trickle of blocks cannot extend it;
    // connecting and sending come before it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // One reply a request: what the service sent is read in blocks, up to its line break.
    std::string reply;
    while (true) {
        if (const size_t end = reply.find('\n'); end != std::string::npos) {
            // Anything received after the line break is dropped, and the connection stays open for
            // the next call.
            reply.resize(end);
            return reply;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd watched{fd_, POLLIN, 0};
        char block[16384];
        const ssize_t got = left > 0 && poll(&watched, 1, static_cast<int>(left)) > 0
                                ? recv(fd_, block, sizeof block, 0)
                                : -1;
        // Timeout, error and a closed peer all end here. Closing matters after a timeout: a late
        // reply on the same connection would be taken for the answer to the next request.
        if (got <= 0) {
            disconnect();
            return std::nullopt;
        }
        reply.append(block, static_cast<size_t>(got));
    }
}

} // namespace rt
