// Greets the parents' guard on its socket as the player does and prints the guard's answer: the
// install tests run it as a child's account inside the system the guard was installed into.
//   guard_greeter SOCKET [REQUEST EXPECTED]
// A guard that speaks another version of the protocol says so ("NO version N"), and is greeted
// again in that one. Exits 0 when the guard answered "OK <version>", and, with a request, when
// its answer to it begins with EXPECTED (printed after the greeting's).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int reply_wait_ms = 5000;

// Sends one line and reads the guard's one-line reply; none when it is closed or silent.
std::optional<std::string> ask(int fd, const std::string& request) {
    const std::string line = request + "\n";
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        return std::nullopt;
    std::string reply;
    while (true) {
        pollfd watched{fd, POLLIN, 0};
        char c = 0;
        if (poll(&watched, 1, reply_wait_ms) <= 0 || recv(fd, &c, 1, 0) != 1)
            return std::nullopt;
        if (c == '\n')
            return reply;
        reply += c;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: guard_greeter SOCKET [REQUEST EXPECTED]\n");
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof address.sun_path) {
        std::fprintf(stderr, "guard_greeter: the socket's path is too long\n");
        return 2;
    }
    std::strcpy(address.sun_path, argv[1]);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "guard_greeter: cannot connect to %s: %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }

    std::optional<std::string> reply = ask(fd, "LANMEI-GUARD 2");
    const std::string other_version = "NO version ";
    if (reply && reply->starts_with(other_version))
        reply = ask(fd, "LANMEI-GUARD " + reply->substr(other_version.size()));
    std::printf("%s\n", reply ? reply->c_str() : "(no answer)");
    bool answered = reply && reply->starts_with("OK ");
    if (answered && argc == 4) {
        const std::optional<std::string> answer = ask(fd, argv[2]);
        std::printf("%s\n", answer ? answer->c_str() : "(no answer)");
        answered = answer && answer->starts_with(argv[3]);
    }
    close(fd);
    return answered ? 0 : 1;
}
