#include "local_web_server.h"

#include "../os/kernel_library.h"
#include "../os/os.h"
#include "runtime/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

namespace rt::detail {
namespace {

// Requests larger than this are not ours.
constexpr qsizetype max_request_bytes = 16 * 1024;

QByteArray content_type(const QString& path) {
    static const struct {
        const char* suffix;
        const char* type;
    } types[] = {
        {".js", "text/javascript"},
        {".wasm", "application/wasm"},
        {".swf", "application/x-shockwave-flash"},
        {".flv", "video/x-flv"},
        {".mp4", "video/mp4"},
        {".f4v", "video/mp4"},
        {".mp3", "audio/mpeg"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".gif", "image/gif"},
        {".css", "text/css"},
        // Pages go without a character set, so that the engine's default (GBK) reads them.
        {".htm", "text/html"},
        {".html", "text/html"},
        {".txt", "text/plain"},
    };
    for (const auto& entry : types)
        if (path.endsWith(entry.suffix, Qt::CaseInsensitive))
            return entry.type;
    return "application/octet-stream";
}

bool inside(const QString& canonical_file, const QString& folder) {
    if (folder.isEmpty())
        return false;
    QString canonical_folder = QFileInfo(folder).canonicalFilePath();
    return !canonical_folder.isEmpty() && (canonical_file.startsWith(canonical_folder + "/") ||
                                           canonical_file == canonical_folder);
}

void send(QTcpSocket* socket, const QByteArray& status, const QByteArray& type,
          const QByteArray& body) {
    QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-cache"
                      "\r\nConnection: close\r\n\r\n";
    socket->write(head);
    socket->write(body);
    socket->disconnectFromHost();
}

// A movie handed a program path asks for it with the path's GBK bytes each taken as one
// character; when the name does not exist as it reads, it is read back that way.
QString local_file_named(const QString& name) {
    if (QFileInfo::exists(name))
        return name;
    for (QChar c : name)
        if (c.unicode() > 0xFF)
            return name;
    QByteArray bytes = name.toLatin1();
    return QString::fromStdString(
        native_path(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

} // namespace

QString ruffle_folder() {
    // The delivered program unpacks the Flash runtime beside the kernel library; a
    // development build keeps it in "ruffle" beside the executable.
    static const QString folder = [] {
        QString kernel_folder = QString::fromStdString(os::runtime_library_folder());
        if (!kernel_folder.isEmpty() && QFileInfo(kernel_folder + "/ruffle.js").isFile())
            return kernel_folder;
        QString executable = QString::fromStdString(os::executable_path());
        return QFileInfo(executable).absolutePath() + "/ruffle";
    }();
    return folder;
}

LocalWebServer* LocalWebServer::instance() {
    static LocalWebServer* server = [] {
        auto* created = new LocalWebServer;
        if (!created->isListening()) {
            delete created;
            return static_cast<LocalWebServer*>(nullptr);
        }
        created->setParent(QCoreApplication::instance());
        return created;
    }();
    return server;
}

LocalWebServer::LocalWebServer() {
    quint64 parts[2] = {QRandomGenerator::system()->generate64(),
                        QRandomGenerator::system()->generate64()};
    token_ = QByteArray(reinterpret_cast<const char*>(parts), sizeof parts).toHex();
    if (!listen(QHostAddress::LocalHost, 0))
        return;
    base_ = QString("http://127.0.0.1:%1/%2/").arg(serverPort()).arg(QString::fromLatin1(token_));
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        }
    });
}

QString LocalWebServer::local_address(const QString& native_path) const {
    QString absolute = QFileInfo(native_path).absoluteFilePath();
    return base_ + "local" + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"));
}

void LocalWebServer::answer(QTcpSocket* socket) {
    QByteArray request = socket->peek(max_request_bytes + 1);
    if (!request.contains("\r\n\r\n")) {
        if (request.size() > max_request_bytes)
            socket->abort();
        return; // wait for the rest of the head
    }
    socket->readAll();
    QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    if (line.size() < 2 || (line[0] != "GET" && line[0] != "HEAD"))
        return send(socket, "405 Method Not Allowed", "text/plain", {});
    QByteArray target = line[1];
    int query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);
    QByteArray prefix = "/" + token_ + "/";
    if (!target.startsWith(prefix))
        return send(socket, "404 Not Found", "text/plain", {});
    QString path = QUrl::fromPercentEncoding(target.mid(prefix.size()));

    QString file;
    QStringList allowed_folders;
    if (path.startsWith("ruffle/")) {
        file = ruffle_folder() + "/" + path.mid(7);
        allowed_folders << ruffle_folder();
    } else if (path.startsWith("local/")) {
        file = local_file_named(path.mid(5));
        allowed_folders << QString::fromStdString(native_path(program_directory()));
    }
    QString canonical = QFileInfo(file).canonicalFilePath();
    bool allowed = false;
    for (const QString& folder : allowed_folders)
        allowed = allowed || inside(canonical, folder);
    QFile data(canonical);
    if (canonical.isEmpty() || !allowed || !QFileInfo(canonical).isFile() ||
        !data.open(QIODevice::ReadOnly))
        return send(socket, "404 Not Found", "text/plain", {});
    send(socket, "200 OK", content_type(canonical),
         line[0] == "HEAD" ? QByteArray() : data.readAll());
}

} // namespace rt::detail
