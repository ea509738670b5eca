#include "local_web_server.h"

#include "../os/kernel_library.h"
#include "../os/os.h"
#include "runtime/files.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace rt::detail {
namespace {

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
    // Made once and kept for the life of the process: the engine may ask at any time.
    static LocalWebServer* server = [] {
        auto* created = new LocalWebServer;
        if (!created->server_->listening()) {
            delete created;
            return static_cast<LocalWebServer*>(nullptr);
        }
        return created;
    }();
    return server;
}

LocalWebServer::LocalWebServer() {
    quint64 parts[2] = {QRandomGenerator::system()->generate64(),
                        QRandomGenerator::system()->generate64()};
    token_ = QByteArray(reinterpret_cast<const char*>(parts), sizeof parts).toHex();
    server_ = std::make_unique<os::LoopbackFileServer>(
        [this](std::string_view, std::string_view target) { return answer(target); });
    port_ = server_->port();
    base_ = QString("http://127.0.0.1:%1/%2/").arg(port_).arg(QString::fromLatin1(token_));
}

QString LocalWebServer::local_address(const QString& native_path) const {
    QString absolute = QFileInfo(native_path).absoluteFilePath();
    return base_ + "local" + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"));
}

os::FileAnswer LocalWebServer::answer(std::string_view request_target) const {
    QByteArray target(request_target.data(), static_cast<qsizetype>(request_target.size()));
    int query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);
    QByteArray prefix = "/" + token_ + "/";
    if (!target.startsWith(prefix))
        return {};
    QString path = QUrl::fromPercentEncoding(target.mid(prefix.size()));

    QString file;
    QString allowed_folder;
    if (path.startsWith("ruffle/")) {
        file = ruffle_folder() + "/" + path.mid(7);
        allowed_folder = ruffle_folder();
    } else if (path.startsWith("local/")) {
        file = local_file_named(path.mid(5));
        allowed_folder = QString::fromStdString(native_path(program_directory()));
    }
    QString canonical = QFileInfo(file).canonicalFilePath();
    if (canonical.isEmpty() || !inside(canonical, allowed_folder) || !QFileInfo(canonical).isFile())
        return {};
    return {200, content_type(canonical).toStdString(), canonical.toStdString()};
}

} // namespace rt::detail
