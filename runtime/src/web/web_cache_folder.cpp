#include "web_cache_folder.h"

#include "../os/os.h"

#include <QFile>
#include <filesystem>

namespace rt::detail {

QString web_cache_folder() {
    static const QString folder = [] {
        // The system's temporary directory, not the one a task of the program may have been
        // given: the cache outlives every task and every start.
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        if (ec)
            return QString();
        const std::string path = (temp / ("lanmei-web-cache-" + os::user_id())).string();
        if (!os::prepare_private_folder(path) || !os::hold_folder_lock(path))
            return QString();
        return QString::fromStdString(path);
    }();
    return folder;
}

namespace {

QString port_file() {
    const QString folder = web_cache_folder();
    return folder.isEmpty() ? QString() : folder + "/port";
}

} // namespace

std::uint16_t remembered_server_port() {
    QFile file(port_file());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const uint port = file.read(16).trimmed().toUInt(&ok);
    return ok && port > 1024 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

void remember_server_port(std::uint16_t port) {
    const QString file = port_file();
    if (!file.isEmpty() && port != remembered_server_port())
        os::replace_file(file.toStdString(), std::to_string(port));
}

} // namespace rt::detail
