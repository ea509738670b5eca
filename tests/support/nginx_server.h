// Debian's nginx serving a library published as a static tree, with the repository's
// configuration, on a free loopback port: an unprivileged process (as root, the user "nobody")
// whose files all stay in a temp folder, stopped at the end.
#pragma once

#include "temp_dir.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testsupport {

class NginxServer {
  public:
    // Where nginx is installed; empty when it is not.
    static std::string program();

    // Publishes `library_root` (a folder as lanmei-service --root takes it) for this server's
    // address and serves it, passing the gateway path to 127.0.0.1:gateway_port. Throws when
    // nginx does not come up.
    NginxServer(const std::filesystem::path& library_root, int gateway_port);
    // Serves a tree lanmei-publish wrote, or a link that names one, as it is.
    struct PublishedTree {
        std::filesystem::path root;
    };
    NginxServer(const PublishedTree& tree, int gateway_port);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return port_; }
    // The master process; its workers are its children.
    pid_t pid() const { return pid_; }
    std::string base_address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string content_address() const { return base_address() + "lmwz/"; }
    // The request log the site writes, one line a request.
    std::filesystem::path access_log() const { return run_dir_.path() / "access.log"; }

  private:
    void configure(const std::filesystem::path& tree, int gateway_port);
    void start();
    TempDir run_dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
