// Loopback ports for tests: one where nothing listens, one that never answers, and whether a
// server listens on one yet.
#pragma once

namespace testsupport {

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int unused_loopback_port();

// Whether a connection to 127.0.0.1:port is accepted now (a server started there is ready).
bool accepts_connections(int port);

// Accepts connections on 127.0.0.1 and never answers, until destroyed.
class SilentServer {
  public:
    SilentServer();
    ~SilentServer();
    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
};

} // namespace testsupport
