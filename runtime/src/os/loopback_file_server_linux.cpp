/*
 * Serves files over loopback HTTP from a single thread that runs a poll loop over non-blocking
 * sockets. Each connection goes one way: its request head is collected, the handler's decision is
 * turned into an answer head and perhaps an open file, both are sent as the socket takes them, and
 * the connection is closed. The constructor fills the shared state before the thread starts; after
 * that the connection list belongs to the thread until the destructor has woken and joined it.
 */
#include "loopback_file_server.h"

#include "open_beneath.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rt::os {

namespace {

using Clock = std::chrono::steady_clock;

// Requests larger than this are not ours.
constexpr std::size_t max_request_bytes = 16 * 1024;

// Reading turns into sending once and never back, as each connection carries one request. The
// deadline while reading counts from `opened`, so trickled bytes do not extend it; while sending
// it counts from `last_progress`.
struct Connection {
    int socket = -1;
    Clock::time_point opened;
    Clock::time_point last_progress;
    bool sending = false;
    std::string head; // while reading: what arrived of the request head
    std::string out;  // while sending: what is left of the answer's head
    int file = -1;    // while sending: the file, if the answer has a body
    off_t offset = 0;
    off_t size = 0;
};

// Releases the descriptors only; the caller must also erase the entry from the list, or poll would
// be given a closed socket.
void close_connection(Connection& connection) {
    if (connection.file >= 0)
        ::close(connection.file);
    ::shutdown(connection.socket, SHUT_WR);
    ::close(connection.socket);
}

// `length` is the size of the whole file even when no body follows, as for HEAD.
std::string answer_head(std::string_view status, std::string_view type, off_t length,
                        bool any_origin) {
    std::string text = "HTTP/1.1 ";
    text += status;
    text += "\r\nContent-Type: ";
    text += type;
    text += "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    if (any_origin)
        text += "Access-Control-Allow-Origin: *\r\n";
    text += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    return text;
}

// Any status other than 403 and 405 goes out as 404, including one the handler made up. 200 never
// reaches this function.
std::string_view status_line(int status) {
    switch (status) {
    case 403:
        return "403 Forbidden";
    case 405:
        return "405 Method Not Allowed";
    default:
        return "404 Not Found";
    }
}

// Folds ASCII letters only, so the result does not depend on the process locale.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The request's one "Host" header, trimmed; empty when there is none or more than one.
std::string_view host_of(std::string_view head) {
    std::string_view host;
    int count = 0;
    // The search starts at the end of the request line, which is therefore never read as a header.
    std::size_t line_start = head.find("\r\n");
    while (line_start != std::string_view::npos) {
        line_start += 2;
        std::size_t line_end = head.find("\r\n", line_start);
        // A line without its own line break is not considered, so the caller must pass the head
        // with the last header's break still attached.
        if (line_end == std::string_view::npos)
            break;
        std::string_view line = head.substr(line_start, line_end - line_start);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && equal_ignoring_case(line.substr(0, colon), "host")) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            host = value;
            ++count;
        }
        // Points at the break just found; the next round steps over its two characters.
        line_start = line_end;
    }
    // Two Host headers could be read differently by different parties, so they count as none, and
    // the empty result never equals the server's own host.
    return count == 1 ? host : std::string_view();
}

} // namespace

// Lives on the heap behind a unique_ptr, so the address the thread holds stays valid until the
// destructor has joined it.
struct LoopbackFileServer::Shared {
    FileRequestHandler handler;
    LoopbackServerLimits limits;
    int listener = -1;
    int wake = -1; // an eventfd that tells the thread to end
    std::uint16_t port = 0;
    std::string own_host; // "127.0.0.1:PORT"
    std::thread thread;
    std::list<Connection> connections; // oldest first

    void run();
    void accept_new();
    bool make_room();
    enum class HeadState { waiting, complete, refused };
    HeadState read_head(Connection& connection);
    void start_answer(Connection& connection);
    bool send_some(Connection& connection); // false when the connection is done
};

void LoopbackFileServer::Shared::start_answer(Connection& connection) {
    // The request is its head, up to the blank line: whatever came after it is no header of
    // this request.
    std::string_view request = connection.head;
    // Adding 2 keeps the last header's line break, which host_of needs. In "GET /
    // HTTP/1.1\r\nHost: a\r\n\r\n" the blank line is found at 23, and the 25 characters kept end
    // with the break after "a".
    if (const std::size_t blank_line = request.find("\r\n\r\n");
        blank_line != std::string_view::npos)
        request = request.substr(0, blank_line + 2);
    const std::string_view line = request.substr(0, request.find("\r\n"));
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space =
        first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
    // Without any space the whole line becomes the method and the target stays empty, which ends
    // in a 405. Both are views into connection.head, so the head must outlive their last use.
    const std::string_view method = line.substr(0, first_space);
    const std::string_view target =
        first_space == std::string_view::npos
            ? std::string_view()
            : line.substr(first_space + 1, second_space == std::string_view::npos
                                               ? std::string_view::npos
                                               : second_space - first_space - 1);
    // The order matters: the handler sees only GET and HEAD requests that name this server's exact
    // address and port.
    FileAnswer answer;
    if (method != "GET" && method != "HEAD")
        answer.status = 405;
    else if (host_of(request) != own_host)
        answer.status = 403; // another name that leads here: not a page of ours asking
    else
        answer = handler(method, target);

    struct stat status {};
    if (answer.status == 200) {
        int folder = ::open(answer.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The folder's descriptor is needed only to resolve the relative path, so it is closed at
        // once whether or not the file opened.
        connection.file = folder < 0 ? -1 : open_file_beneath(folder, answer.relative);
        if (folder >= 0)
            ::close(folder);
        // Size and link count are taken from the open descriptor, so they describe the very file
        // that will be sent, even if its name is given to another file meanwhile.
        if (connection.file < 0 || ::fstat(connection.file, &status) != 0 ||
            (answer.only_with_one_name && status.st_nlink != 1))
            answer.status = 404;
    }
    connection.sending = true;
    connection.last_progress = Clock::now();
    if (answer.status == 200) {
        connection.out = answer_head("200 OK", answer.content_type, status.st_size,
                                     answer.readable_by_any_origin);
        // For HEAD the size of 0 makes send_some skip the file, while the head still announces the
        // full length. The file stays open until close_connection.
        connection.size = method == "GET" ? status.st_size : 0;
    } else {
        if (connection.file >= 0)
            ::close(connection.file);
        connection.file = -1;
        connection.out = answer_head(status_line(answer.status), "text/plain", 0, false);
    }
    // Done last because `method` still pointed into this text above; shrinking gives its memory
    // back for the length of the transfer.
    connection.head.clear();
    connection.head.shrink_to_fit();
}

// True means the socket is full and poll should report when it has room again. False covers both a
// finished answer and a failure, since the caller closes the connection either way.
bool LoopbackFileServer::Shared::send_some(Connection& connection) {
    while (!connection.out.empty()) {
        ssize_t sent = ::send(connection.socket, connection.out.data(), connection.out.size(),
                              MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (sent <= 0)
            return false;
        connection.out.erase(0, static_cast<std::size_t>(sent));
        connection.last_progress = Clock::now();
    }
    // sendfile advances `offset` itself, so a later call resumes where this one stopped. The limit
    // is the size measured at the start: bytes added to the file since then are not sent, which
    // keeps the body in step with Content-Length.
    while (connection.file >= 0 && connection.offset < connection.size) {
        ssize_t sent = ::sendfile(connection.socket, connection.file, &connection.offset,
                                  static_cast<std::size_t>(connection.size - connection.offset));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (sent <= 0)
            return false; // the reader went away, or the file shrank
        connection.last_progress = Clock::now();
    }
    return false; // all sent
}

LoopbackFileServer::Shared::HeadState
LoopbackFileServer::Shared::read_head(Connection& connection) {
    char buffer[4096];
    for (;;) {
        ssize_t got = ::recv(connection.socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return HeadState::waiting;
        // Checked before appending, so the stored head never exceeds the limit: with 14000 bytes
        // held, a block of 4096 would make 18096, over 16384, and is refused. A peer that closes
        // before its head is complete is refused as well.
        if (got <= 0 || connection.head.size() + static_cast<std::size_t>(got) > max_request_bytes)
            return HeadState::refused;
        connection.head.append(buffer, static_cast<std::size_t>(got));
        // The whole text is searched, not just the new block, because the blank line may be split
        // between two reads.
        if (connection.head.find("\r\n\r\n") != std::string::npos)
            return HeadState::complete;
    }
}

// Closes the connection that has waited longest for its request head; when every connection
// is being answered, the one whose reader has taken nothing for longest. False when there is
// no connection at all.
bool LoopbackFileServer::Shared::make_room() {
    auto victim = connections.end();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        // New connections are appended at the end, so the first one still reading is also the
        // oldest and the search can stop.
        if (!it->sending) {
            victim = it;
            break;
        }
        if (victim == connections.end() || it->last_progress < victim->last_progress)
            victim = it;
    }
    if (victim == connections.end())
        return false;
    close_connection(*victim);
    connections.erase(victim);
    return true;
}

void LoopbackFileServer::Shared::accept_new() {
    // Takes every waiting connection in one go; the non-blocking listener ends the loop with an
    // error once the queue is empty.
    for (;;) {
        int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // With no descriptors left, the pending connection would keep the listener readable
            // and poll returning at once. Giving up an existing connection frees a descriptor for
            // the retry.
            if ((errno == EMFILE || errno == ENFILE) && make_room())
                continue;
            return; // nothing more waiting, or nothing to give up for it
        }
        // Room is made before adding: at the default limit of 128, one of 128 is closed and the
        // new one brings the count back to 128.
        if (static_cast<int>(connections.size()) >= limits.connections)
            make_room();
        Connection connection;
        connection.socket = socket;
        connection.opened = connection.last_progress = Clock::now();
        connections.push_back(std::move(connection));
    }
}

void LoopbackFileServer::Shared::run() {
    std::vector<pollfd> watched;
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Drop what has run out of time, and find the next moment something will.
        Clock::time_point next = now + std::chrono::hours(1);
        for (auto it = connections.begin(); it != connections.end();) {
            const Clock::time_point deadline =
                it->sending
                    ? it->last_progress + std::chrono::milliseconds(limits.stalled_reader_ms)
                    : it->opened + std::chrono::milliseconds(limits.head_deadline_ms);
            if (deadline <= now) {
                close_connection(*it);
                it = connections.erase(it);
                continue;
            }
            next = std::min(next, deadline);
            ++it;
        }
        // Rebuilt every round in a fixed order: the wake descriptor at 0, the listener at 1, then
        // the connections in list order from 2. The loop below relies on these positions.
        watched.clear();
        watched.push_back({wake, POLLIN, 0});
        watched.push_back({listener, POLLIN, 0});
        for (const Connection& connection : connections)
            watched.push_back(
                {connection.socket, static_cast<short>(connection.sending ? POLLOUT : POLLIN), 0});
        // Rounded up, because with 0.4 ms left a wait of 0 would make the loop spin until the
        // deadline passed; 1 ms lets it expire.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        if (::poll(watched.data(), watched.size(),
                   static_cast<int>(std::min<long long>(wait, 60'000))) < 0 &&
            errno != EINTR)
            return;
        if (watched[0].revents)
            return; // the server is being destroyed

        // The connections as they were when poll looked; new ones are accepted after.
        std::size_t index = 2;
        // The index moves once per round and the iterator moves or is replaced by its successor
        // once, so the two stay paired even when entries are erased. Accepting must wait until
        // after this loop, since make_room may erase entries from anywhere in the list.
        for (auto it = connections.begin(); it != connections.end() && index < watched.size();
             ++index) {
            if (!watched[index].revents) {
                ++it;
                continue;
            }
            bool done;
            if (it->sending) {
                done = !send_some(*it);
            } else {
                switch (read_head(*it)) {
                case HeadState::waiting:
                    done = false;
                    break;
                case HeadState::complete:
                    // Answered at once, as far as the socket takes it.
                    start_answer(*it);
                    done = !send_some(*it);
                    break;
                default:
                    done = true; // closed unanswered
                }
            }
            if (done) {
                close_connection(*it);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        if (watched[1].revents)
            accept_new();
    }
}

// Does not throw when a socket, the eventfd or the thread cannot be had; the object then exists
// with listening() false.
LoopbackFileServer::LoopbackFileServer(FileRequestHandler handler, LoopbackServerLimits limits)
    : shared_(std::make_unique<Shared>()) {
    shared_->handler = std::move(handler);
    shared_->limits = limits;
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return;
    // The port is left at 0, which asks the system to choose one; getsockname then overwrites
    // `address` with the port actually given.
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
    shared_->wake = ::eventfd(0, EFD_CLOEXEC);
    if (shared_->wake < 0) {
        ::close(listener);
        return;
    }
    shared_->port = ntohs(address.sin_port);
    shared_->own_host = "127.0.0.1:" + std::to_string(shared_->port);
    // Set only once everything else is ready, since a listener of 0 or more is what marks the
    // server as running. It must also precede the thread, which reads these fields without a lock.
    shared_->listener = listener;
    try {
        shared_->thread = std::thread([shared = shared_.get()] {
            // A reader that goes away mid-file must not end the process (send also says so for
            // itself; sendfile cannot).
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            // Blocks the signal in this thread only; the rest of the process keeps its own
            // handling.
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            shared->run();
        });
    } catch (const std::system_error&) {
        // No thread to be had: no server, but the program goes on.
        ::close(shared_->listener);
        ::close(shared_->wake);
        // Marks the server as not listening and keeps the destructor from joining a thread that
        // never started.
        shared_->listener = shared_->wake = -1;
    }
}

// Without a listener there is no thread and nothing left open.
LoopbackFileServer::~LoopbackFileServer() {
    if (shared_->listener < 0)
        return;
    std::uint64_t one = 1;
    (void)!::write(shared_->wake, &one, sizeof one);
    // The descriptors and connections are closed only after the join, because until then the
    // thread may still be using them.
    shared_->thread.join();
    for (Connection& connection : shared_->connections)
        close_connection(connection);
    ::close(shared_->listener);
    ::close(shared_->wake);
}

bool LoopbackFileServer::listening() const {
    return shared_->listener >= 0;
}

// Meaningful only while listening() is true.
std::uint16_t LoopbackFileServer::port() const {
    return shared_->port;
}

} // namespace rt::os
