// Loopback ports for tests: one where nothing listens, one that never answers.
#pragma once

namespace testsupport {

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int unused_loopback_port();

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
