// The service's listening socket, made by the service itself since its own guard accepts the
// connections.
#pragma once

#include <string>

namespace service {

struct ListeningSocket {
    int socket = -1; // -1 when nothing could be bound
    int port = 0;    // the port bound, the chosen one when 0 was asked for
};

// Binds host:port (a name or a numeric address; "0.0.0.0" or "::" for every address, "::"
// taking IPv4 too) and listens with room for `backlog` connections waiting to be accepted.
ListeningSocket open_listening_socket(const std::string& host, int port, int backlog);

} // namespace service
