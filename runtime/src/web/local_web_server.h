// A small HTTP server on the loopback interface that hands the browser engine what it may not
// fetch from disk or from a scheme of our own: the Flash runtime's files and the program's
// local content.
//
// Local content goes out only under capabilities. The program grants each view exactly what it
// hands it (a page or movie and the few files it may read beside it, or the downloaded
// content's folder, read-only), under a random address of its own; the address dies when the
// view is given something else. Nothing else below the program directory is ever answered: not
// the settings, the recent list, the search results or the program itself, whatever a page or
// movie asks, nor a file that has a second name elsewhere. The Flash runtime's own files, and
// only those, are public, at an address that carries no secret.
#pragma once

#include "../os/loopback_file_server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace rt::detail {

class LocalWebServer {
  public:
    // The server, started on first use; null when it cannot listen.
    static LocalWebServer* instance();

    // "http://127.0.0.1:PORT/"
    QString origin() const { return QString("http://127.0.0.1:%1/").arg(port_); }
    // The Flash runtime's folder, public, ending in "/".
    QString ruffle_base() const { return origin() + "ruffle/"; }
    // The base of the program's own generated pages: the server answers nothing below it.
    QString stage_base() const { return origin() + "stage/"; }
    // The prefix that every capability's address starts with.
    QString capability_prefix() const { return origin() + "c/"; }

    // Grants `page` (a native path below the program directory) and `readable` beside it: native
    // paths of files, or of folders when they end in "/" (then everything below them). Answers
    // the page's address and, in `token`, the capability to hand back to revoke(); an empty
    // address when the page is outside the program directory.
    QString grant(const QString& page, const QStringList& readable, QByteArray& token);
    void revoke(const QByteArray& token);
    // The address of `file` under the capability `token` ("" when that grant does not hold it).
    QString address_under(const QByteArray& token, const QString& file) const;

    // What a request for `target` gets; runs on the server's thread.
    os::FileAnswer answer(std::string_view target) const;

  private:
    LocalWebServer();
    struct Grant {
        QByteArray token;
        QString root;        // the program directory when granted (native, canonical)
        QString given_root;  // the same, as the program names it
        QString page_folder; // relative names in a request resolve against it
        QStringList files;   // absolute, cleaned
        QStringList folders; // absolute, cleaned, without a final "/"
    };
    const Grant* find_grant(const QByteArray& token) const;
    os::FileAnswer answer_local(const Grant& grant, const QByteArray& encoded_name) const;

    std::uint16_t port_ = 0;
    mutable std::mutex mutex_; // the grants: the GUI thread changes them, the server reads
    std::vector<Grant> grants_;
    std::unique_ptr<os::LoopbackFileServer> server_;
};

// What a request for the Flash runtime's file `encoded_name` (percent-encoded, as the request
// has it) gets from `folder`: the file, readable by pages of any origin, when it is one of the
// runtime's own files; nothing else that shares the folder.
os::FileAnswer flash_runtime_answer(const QString& folder, const QByteArray& encoded_name);

// The folder of the Flash runtime's files: beside the kernel library when the delivered
// program unpacked them there, else "ruffle" beside the executable.
QString ruffle_folder();

} // namespace rt::detail
