#include "guard_server.h"

#include "password_worker.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace guard {
namespace {

// A steady clock, so that setting the system's time neither cuts off clients nor keeps them.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Client {
    int fd = -1;
    std::uint32_t account = 0;
    lock::ConnectionId connection = 0;
    std::string pending; // bytes of a line not yet ended, and lines not yet answered
    std::int64_t line_started_ms = 0;
    std::int64_t last_heard_ms = 0;
    bool waiting_for_password = false;
    bool broken = false; // its reply could not be sent
};

// Connections held now, and the requests counted within the one clock second in `second`.
struct AccountLoad {
    int connections = 0;
    std::int64_t second = 0;
    int requests = 0;
};

int listen_on(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Made under a name of its own and renamed into place once it listens: a client that
    // finds the socket's name is never refused by a socket not yet listening.
    const std::string being_made = path + ".new";
    // One byte must stay free for the closing zero. With the 108 bytes of Linux, a path of 103
    // characters plus ".new" just fits.
    if (being_made.size() >= sizeof address.sun_path)
        return -1;
    being_made.copy(address.sun_path, being_made.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    unlink(being_made.c_str()); // left by an earlier run
    // The chmod is needed because a strict umask would otherwise keep other accounts from
    // connecting. The rename also replaces a socket left at the final name.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(being_made.c_str(), 0666) != 0 || listen(fd, 64) != 0 ||
        rename(being_made.c_str(), path.c_str()) != 0) {
        close(fd);
        unlink(being_made.c_str());
        return -1;
    }
    return fd;
}

// A short reply to a client that may not read: what does not go at once is dropped with it.
bool send_line(int fd, const std::string& text) {
    const std::string line = text + "\n";
    return send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(line.size());
}

} // namespace

bool serve(lock::LockCore& core, const std::string& socket_path, const ServerLimits& limits,
           const std::atomic<bool>& stop) {
    const int listener = listen_on(socket_path);
    if (listener < 0)
        return false;
    PasswordWorker passwords;
    std::vector<Client> clients;
    std::map<std::uint32_t, AccountLoad> load;
    std::int64_t last_tick_ms = now_ms();

    auto find_client = [&](lock::ConnectionId connection) -> Client* {
        for (Client& client : clients)
            if (client.connection == connection)
                return &client;
        return nullptr;
    };
    auto drop = [&](size_t index) {
        --load[clients[index].account].connections;
        core.close_connection(clients[index].connection);
        close(clients[index].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(index));
    };
    // Answers the client's complete lines, until one needs a password's hash; false when the
    // client is to be dropped.
    auto longest_line = [&](const Client& client) {
        return client.account == 0 ? limits.longest_administrator_line : limits.longest_line;
    };
    auto answer_lines = [&](Client& client, std::int64_t now) {
        size_t line_end;
        while (!client.waiting_for_password &&
               (line_end = client.pending.find('\n')) != std::string::npos) {
            if (line_end + 1 > longest_line(client))
                return false;
            const std::string line = client.pending.substr(0, line_end);
            client.pending.erase(0, line_end + 1);
            client.line_started_ms = now;
            AccountLoad& account = load[client.account];
            if (account.second != now / 1000) {
                account.second = now / 1000;
                account.requests = 0;
            }
            if (++account.requests > limits.requests_per_account_per_second) {
                if (!send_line(client.fd, "NO busy"))
                    return false;
                continue;
            }
            lock::Answer answer = core.handle(client.connection, line);
            if (answer.work) {
                client.waiting_for_password = true;
                passwords.start(client.connection, std::move(*answer.work));
            } else if (!send_line(client.fd, answer.reply)) {
                return false;
            }
        }
        return true;
    };

    while (!stop) {
        std::vector<pollfd> watched{{listener, POLLIN, 0}, {passwords.ready_fd(), POLLIN, 0}};
        for (const Client& client : clients)
            watched.push_back(
                {client.fd, static_cast<short>(client.waiting_for_password ? 0 : POLLIN), 0});
        poll(watched.data(), watched.size(), 500);
        const std::int64_t now = now_ms();
        // Clients accepted below were not polled: they have no events in `watched` yet.
        const size_t polled = clients.size();
        constexpr size_t first_client = 2;

        if (watched[0].revents & POLLIN) {
            while (true) {
                const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                ucred peer{};
                socklen_t size = sizeof peer;
                if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
                    close(fd);
                    continue;
                }
                AccountLoad& account = load[peer.uid];
                if (static_cast<int>(clients.size()) >= limits.most_connections ||
                    account.connections >= limits.most_connections_per_account) {
                    send_line(fd, "NO busy");
                    close(fd);
                    continue;
                }
                ++account.connections;
                clients.push_back(
                    {fd, peer.uid, core.open_connection(peer.uid), {}, 0, now, false, false});
            }
        }

        // A password's hash is done: its reply, then the lines its client sent meanwhile.
        for (auto& [connection, work] : passwords.take_done()) {
            const std::string reply = core.finish(connection, work);
            Client* client = find_client(connection);
            if (!client)
                continue;
            client->waiting_for_password = false;
            client->broken = !send_line(client->fd, reply) || !answer_lines(*client, now);
        }

        // From the back, so that dropping a client leaves the indexes before it valid.
        for (size_t index = clients.size(); index-- > 0;) {
            Client& client = clients[index];
            const short events = index < polled ? watched[index + first_client].revents : 0;
            bool keep = !client.broken;
            if (keep && events & (POLLIN | POLLHUP | POLLERR)) {
                char bytes[4096];
                const ssize_t got = recv(client.fd, bytes, sizeof bytes, 0);
                if (got <= 0) {
                    keep = got < 0 && (errno == EAGAIN || errno == EINTR);
                } else {
                    if (client.pending.empty())
                        client.line_started_ms = now;
                    client.pending.append(bytes, static_cast<size_t>(got));
                    client.last_heard_ms = now;
                }
            }
            keep = keep && answer_lines(client, now);
            // A line longer than the limit, one dribbled too slowly, or a silent connection
            // with nothing playing (what plays counts on through silence).
            const bool partial =
                !client.pending.empty() && client.pending.find('\n') == std::string::npos;
            if (client.pending.size() >= longest_line(client) ||
                (partial && !client.waiting_for_password &&
                 now - client.line_started_ms > limits.partial_line_ms) ||
                (now - client.last_heard_ms > limits.idle_ms && !core.playing(client.connection) &&
                 !client.waiting_for_password))
                keep = false;
            if (!keep)
                drop(index);
        }

        if (now - last_tick_ms >= 1000) {
            core.tick();
            last_tick_ms = now;
        }
    }
    for (size_t index = clients.size(); index-- > 0;)
        drop(index);
    close(listener);
    unlink(socket_path.c_str());
    return true;
}

} // namespace guard
