// A line-by-line conversation with a local service on a Unix socket: one request line, one
// reply line, within a time bound.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rt {

class LocalLineClient {
  public:
    explicit LocalLineClient(std::string socket_path);
    ~LocalLineClient();
    LocalLineClient(const LocalLineClient&) = delete;
    LocalLineClient& operator=(const LocalLineClient&) = delete;

    // Whether a connection is open now (a new one is made by the next ask).
    bool connected() const { return fd_ >= 0; }
    // Connects when needed, sends `line` and a line break, and returns the reply without its
    // line break; none when the service is not there or does not answer within `timeout_ms`
    // (the connection is then closed).
    std::optional<std::string> ask(std::string_view line, int timeout_ms);
    void disconnect();

  private:
    std::string socket_path_;
    int fd_ = -1;
};

} // namespace rt
