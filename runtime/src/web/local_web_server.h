// A small HTTP server on the loopback interface that hands the browser engine what it may not
// fetch from disk or from a scheme of our own: the Flash runtime's files and the program's
// local content. Every address carries a random token, so other programs on the machine
// cannot guess one. It answers on threads of its own: the Flash runtime's 14 MB of
// WebAssembly arrive while the GUI thread is still busy starting the engine.
#pragma once

#include "../os/loopback_file_server.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace rt::detail {

class LocalWebServer {
  public:
    // The server, started on first use; null when it cannot listen.
    static LocalWebServer* instance();

    // "http://127.0.0.1:PORT/TOKEN/"
    const QString& base() const { return base_; }
    // "http://127.0.0.1:PORT/"
    QString origin() const { return QString("http://127.0.0.1:%1/").arg(port_); }
    // The address of the Flash runtime's folder, ending in "/".
    QString ruffle_base() const { return base_ + "ruffle/"; }
    // The address of a local file (native path); only files inside the program directory are
    // answered.
    QString local_address(const QString& native_path) const;

    // What a request for `target` gets; runs on the server's threads.
    os::FileAnswer answer(std::string_view target) const;

  private:
    LocalWebServer();
    QByteArray token_;
    QString base_;
    std::uint16_t port_ = 0;
    std::unique_ptr<os::LoopbackFileServer> server_;
};

// The folder of the Flash runtime's files: beside the kernel library when the delivered
// program unpacked them there, else "ruffle" beside the executable.
QString ruffle_folder();

} // namespace rt::detail
