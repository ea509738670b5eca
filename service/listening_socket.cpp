/*
 * Turns a host and port into a listening TCP socket by trying each address the name resolves to,
 * in the resolver's order, and keeping the first that binds and listens. A candidate that fails is
 * closed before the next is tried; if none works, the result keeps its defaults. The caller owns
 * the returned descriptor.
 */
#include "listening_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service {

ListeningSocket open_listening_socket(const std::string& host, int port, int backlog) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
        return {};
    ListeningSocket listening;
    for (const addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
        const int socket = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC,
                                    candidate->ai_protocol);
        if (socket < 0)
            continue;
        // A restarted service binds again at once, though connections of the last one linger.
        const int on = 1, off = 0;
        // Both options must be set before bind to have their effect on it.
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (candidate->ai_family == AF_INET6)
            setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        // The port is read back from the socket, not copied from the argument: asked for port 0,
        // the system picks one, say 40123, and that is what the caller gets.
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        if (bind(socket, candidate->ai_addr, candidate->ai_addrlen) != 0 ||
            listen(socket, backlog) != 0 ||
            getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            close(socket);
            continue;
        }
        listening.socket = socket;
        listening.port = ntohs(bound.ss_family == AF_INET6
                                   ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                   : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
        break;
    }
    freeaddrinfo(found);
    return listening;
}

} // namespace service
