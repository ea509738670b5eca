#include "local_web_server.h"

#include "../os/kernel_library.h"
#include "../os/os.h"
#include "flash_runtime_files.h"
#include "runtime/files.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace rt::detail {
namespace {

constexpr int token_length = 32; // 128 random bits, in hex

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

// Compares in a time that does not depend on where the texts differ, so that a neighbour
// timing the answers learns nothing of a capability.
bool same_token(const QByteArray& a, const QByteArray& b) {
    if (a.size() != token_length || b.size() != token_length)
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < token_length; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool is_below(const QString& path, const QString& folder) {
    return path.startsWith(folder + "/") && path.size() > folder.size() + 1;
}

// The native names a request's path may mean. A movie handed a program path asks for it with
// the path's GBK bytes each taken as one character, so that reading is tried too.
QStringList names_meant(const QByteArray& encoded) {
    QString name = QUrl::fromPercentEncoding(encoded);
    QStringList names{name};
    for (QChar c : name)
        if (c.unicode() > 0xFF)
            return names;
    QByteArray bytes = name.toLatin1();
    names << QString::fromStdString(
        native_path(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
    return names;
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

os::FileAnswer flash_runtime_answer(const QString& folder, const QByteArray& encoded_name) {
    // The folder is shared: the delivered program unpacks the kernel library, the browser
    // engine's library and its unpack record beside these files. Only the runtime's own files
    // go out, by their exact names.
    const QByteArray name = QUrl::fromPercentEncoding(encoded_name).toUtf8();
    for (const char* own : flash_runtime::file_names)
        if (name == own)
            return {200, content_type(QString::fromUtf8(name)).toStdString(), folder.toStdString(),
                    name.toStdString(), true};
    return {};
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
    server_ = std::make_unique<os::LoopbackFileServer>(
        [this](std::string_view, std::string_view target) { return answer(target); });
    port_ = server_->port();
}

QString LocalWebServer::grant(const QString& page, const QStringList& readable, QByteArray& token) {
    const QString given_root =
        QDir::cleanPath(QString::fromStdString(native_path(program_directory())));
    const QString root = QFileInfo(given_root).canonicalFilePath();
    // Paths as the program builds them, below the directory as it names it, are held below
    // its real place.
    auto held = [&](const QString& path) {
        QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (is_below(clean, given_root))
            clean = root + clean.mid(given_root.size());
        return clean;
    };
    const QString page_path = held(page);
    if (page.isEmpty() || root.isEmpty() || !is_below(page_path, root))
        return {};

    Grant granted;
    quint64 parts[2] = {QRandomGenerator::system()->generate64(),
                        QRandomGenerator::system()->generate64()};
    granted.token = QByteArray(reinterpret_cast<const char*>(parts), sizeof parts).toHex();
    granted.root = root;
    granted.given_root = given_root;
    granted.page_folder = QFileInfo(page_path).path();
    granted.files << page_path;
    for (const QString& path : readable) {
        QString clean = held(path);
        if (clean == root || !is_below(clean, root))
            continue; // never the whole program directory, never outside it
        if (path.endsWith("/"))
            granted.folders << clean;
        else
            granted.files << clean;
    }
    token = granted.token;
    const QString address = address_under(token, page_path);
    std::lock_guard lock(mutex_);
    grants_.push_back(std::move(granted));
    return address;
}

void LocalWebServer::revoke(const QByteArray& token) {
    std::lock_guard lock(mutex_);
    std::erase_if(grants_, [&](const Grant& grant) { return grant.token == token; });
}

QString LocalWebServer::address_under(const QByteArray& token, const QString& file) const {
    if (token.size() != token_length)
        return {};
    return capability_prefix() + QString::fromLatin1(token) +
           QString::fromLatin1(QUrl::toPercentEncoding(file, "/"));
}

const LocalWebServer::Grant* LocalWebServer::find_grant(const QByteArray& token) const {
    const Grant* found = nullptr;
    for (const Grant& grant : grants_)
        if (same_token(grant.token, token))
            found = &grant;
    return found;
}

os::FileAnswer LocalWebServer::answer_local(const Grant& grant, const QByteArray& encoded) const {
    // A name relative to the page's folder, or an absolute one (a page names its video by the
    // program path): only what the grant holds is answered, so both readings are safe to try.
    for (const QString& name : names_meant(encoded)) {
        for (const QString& candidate :
             {QDir::cleanPath(grant.page_folder + "/" + name), QDir::cleanPath("/" + name)}) {
            const QString held = is_below(candidate, grant.given_root)
                                     ? grant.root + candidate.mid(grant.given_root.size())
                                     : candidate;
            bool granted = grant.files.contains(held);
            for (const QString& folder : grant.folders)
                granted = granted || is_below(held, folder);
            if (!granted || !QFileInfo(held).isFile())
                continue;
            QByteArray type = content_type(held);
            // The program's own pages (the FLV page) are GBK: said outright, the engine never
            // guesses another code page for a page whose few Chinese bytes look like Latin-1.
            if (type == "text/html" && QFileInfo(held).path() == grant.root)
                type += "; charset=GBK";
            os::FileAnswer found{200, type.toStdString(), grant.root.toStdString(),
                                 held.mid(grant.root.size() + 1).toStdString()};
            // A file with a second name may be anything of the user's that a hard link
            // brought into a folder the program grants (the downloaded content's, say).
            found.only_with_one_name = true;
            return found;
        }
    }
    return {};
}

os::FileAnswer LocalWebServer::answer(std::string_view request_target) const {
    QByteArray target(request_target.data(), static_cast<qsizetype>(request_target.size()));
    int query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);

    if (target.startsWith("/ruffle/"))
        return flash_runtime_answer(ruffle_folder(), target.mid(8));
    if (!target.startsWith("/c/"))
        return {};
    const QByteArray token = target.mid(3, token_length);
    const QByteArray rest = target.mid(3 + token_length);
    if (!rest.startsWith('/'))
        return {};
    std::lock_guard lock(mutex_);
    const Grant* grant = find_grant(token);
    return grant ? answer_local(*grant, rest.mid(1)) : os::FileAnswer{};
}

} // namespace rt::detail
