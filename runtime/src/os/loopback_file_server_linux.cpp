#include "loopback_file_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace rt::os {

namespace {

// Requests larger than this are not ours.
constexpr std::size_t max_request_bytes = 16 * 1024;

bool send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void send_file(int socket, int file, off_t size) {
    off_t offset = 0;
    while (offset < size) {
        ssize_t sent = ::sendfile(socket, file, &offset, static_cast<std::size_t>(size - offset));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return; // the reader went away, or the file shrank
    }
}

std::string head(std::string_view status, std::string_view type, off_t length) {
    std::string text = "HTTP/1.1 ";
    text += status;
    text += "\r\nContent-Type: ";
    text += type;
    text += "\r\nContent-Length: " + std::to_string(length) +
            "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-cache"
            "\r\nConnection: close\r\n\r\n";
    return text;
}

// The request's head, up to its blank line; empty when it never came whole.
std::string read_request_head(int socket) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (request.size() > max_request_bytes)
            return {};
        ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        request.append(buffer, static_cast<std::size_t>(got));
    }
    return request;
}

void answer(int socket, const FileRequestHandler& handler) {
    const std::string request = read_request_head(socket);
    if (request.empty())
        return;
    const std::string_view line = std::string_view(request).substr(0, request.find("\r\n"));
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space =
        first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
    const std::string_view method = line.substr(0, first_space);
    const std::string_view target =
        first_space == std::string_view::npos
            ? std::string_view()
            : line.substr(first_space + 1, second_space == std::string_view::npos
                                               ? std::string_view::npos
                                               : second_space - first_space - 1);
    FileAnswer answer;
    if (method != "GET" && method != "HEAD")
        answer.status = 405;
    else
        answer = handler(method, target);

    int file = -1;
    struct stat status {};
    if (answer.status == 200) {
        file = ::open(answer.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (file < 0 || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
            answer.status = 404;
    }
    if (answer.status == 200) {
        if (send_all(socket, head("200 OK", answer.content_type, status.st_size)) &&
            method == "GET")
            send_file(socket, file, status.st_size);
    } else {
        send_all(socket, head(answer.status == 405 ? "405 Method Not Allowed" : "404 Not Found",
                              "text/plain", 0));
    }
    if (file >= 0)
        ::close(file);
}

} // namespace

struct LoopbackFileServer::Shared {
    FileRequestHandler handler;
    int listener = -1;
    std::uint16_t port = 0;
    std::thread acceptor;
};

LoopbackFileServer::LoopbackFileServer(FileRequestHandler handler)
    : shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return;
    }
    shared_->listener = listener;
    shared_->port = ntohs(address.sin_port);
    // A reader that goes away mid-file must not end the process: the connections' threads
    // inherit this thread's mask with SIGPIPE blocked (send also says so for itself).
    shared_->acceptor = std::thread([shared = shared_] {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        for (;;) {
            int connection = ::accept4(shared->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                return; // the listener was shut down
            }
            // A connection that stalls gives up its thread after a while.
            timeval limit{30, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            std::thread([shared, connection] {
                answer(connection, shared->handler);
                ::shutdown(connection, SHUT_WR);
                ::close(connection);
            }).detach();
        }
    });
}

LoopbackFileServer::~LoopbackFileServer() {
    if (shared_->listener < 0)
        return;
    ::shutdown(shared_->listener, SHUT_RDWR);
    shared_->acceptor.join();
    ::close(shared_->listener);
}

bool LoopbackFileServer::listening() const {
    return shared_->listener >= 0;
}

std::uint16_t LoopbackFileServer::port() const {
    return shared_->port;
}

} // namespace rt::os
