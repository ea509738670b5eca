// A small HTTP/1.1 file server on the loopback interface. Each connection is answered on a
// thread of its own and files go out with sendfile, so what it serves flows at the speed of
// the loopback while the GUI thread is busy, and no file is ever held in memory whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rt::os {

struct FileAnswer {
    int status = 404;         // 200 sends `path`; 404 and 405 send an empty body
    std::string content_type; // for 200
    std::string path;         // native path of a regular file, for 200
};

// Decides the answer for a request's method and target, as the request line has them. It runs
// on the connections' threads, several at once.
using FileRequestHandler =
    std::function<FileAnswer(std::string_view method, std::string_view target)>;

class LoopbackFileServer {
  public:
    // Listens on 127.0.0.1 at a port the system chooses.
    explicit LoopbackFileServer(FileRequestHandler handler);
    ~LoopbackFileServer();
    LoopbackFileServer(const LoopbackFileServer&) = delete;
    LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

    bool listening() const;
    std::uint16_t port() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace rt::os
