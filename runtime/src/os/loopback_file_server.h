// A small HTTP/1.1 file server on the loopback interface. One thread of its own answers every
// connection through poll, and files go out with sendfile, so what it serves flows at the speed
// of the loopback while the GUI thread is busy, and no file is ever held in memory whole.
//
// Other programs on the machine can connect too, so it holds its ground against them: a
// bounded number of connections, one deadline for a whole request head, the oldest idle
// connection closed to make room for a new one, and a request naming another host (a
// rebinding name that points at the loopback) refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rt::os {

struct FileAnswer {
    int status = 404;         // 200 sends the file; 403, 404 and 405 send an empty body
    std::string content_type; // for 200
    // For 200: the file `relative` ("/"-separated) below the folder `folder` (native paths);
    // no symbolic link is followed below the folder.
    std::string folder;
    std::string relative;
    // Pages of any origin may read it (public files only: it grants every page on the web).
    bool readable_by_any_origin = false;
    // Refused unless the file has this one name: another hard link to it may sit anywhere, so
    // the file may be anything of the user's, whatever folder it shows up in.
    bool only_with_one_name = false;
};

// Decides the answer for a request's method and target, as the request line has them. It runs
// on the server's thread.
using FileRequestHandler =
    std::function<FileAnswer(std::string_view method, std::string_view target)>;

struct LoopbackServerLimits {
    int connections = 128;          // open at once; the oldest idle one makes room
    int head_deadline_ms = 10'000;  // for the whole request head
    int stalled_reader_ms = 30'000; // a reader taking nothing for this long is dropped
};

class LoopbackFileServer {
  public:
    // Listens on 127.0.0.1 at a port the system chooses.
    explicit LoopbackFileServer(FileRequestHandler handler, LoopbackServerLimits limits = {});
    ~LoopbackFileServer();
    LoopbackFileServer(const LoopbackFileServer&) = delete;
    LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

    bool listening() const;
    std::uint16_t port() const;

  private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

} // namespace rt::os
