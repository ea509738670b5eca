/*
 * Sorts an address into web address, program file or refused, and remembers the origin of one web
 * site for the whole process. set_web_site puts its base address through address_kind first, so
 * anything but a web address clears the stored origin. Origins are spelled one way, as lower-case
 * scheme, host and port, so they can be compared as plain strings.
 */
#include "runtime/web_site.h"

#include "../qt_text.h"
#include "runtime/files.h"
#include "runtime/http.h"
#include "web_engine.h"

#include <QUrl>

namespace rt {
namespace {

QString& site_origin() {
    static QString origin;
    return origin;
}

bool has_parent_part(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

void set_web_site(std::string_view base_address) {
    site_origin() = address_kind(base_address) == AddressKind::web
                        ? detail::origin_of(QUrl(detail::to_qstring(base_address)))
                        : QString();
}

AddressKind address_kind(std::string_view address) {
    if (has_web_scheme(address)) {
        const QUrl url(detail::to_qstring(address), QUrl::StrictMode);
        return url.isValid() && !url.host().isEmpty() ? AddressKind::web : AddressKind::refused;
    }
    const std::string directory = program_directory();
    // The separator test keeps a sibling out: with the directory C:\app, C:\app2\x starts with the
    // same text but has '2' where a separator must stand.
    if (directory.empty() || address.size() <= directory.size() + 1 ||
        !address.starts_with(directory) ||
        (address[directory.size()] != '\\' && address[directory.size()] != '/') ||
        has_parent_part(address.substr(directory.size())))
        return AddressKind::refused;
    return AddressKind::program_file;
}

namespace detail {

QString origin_of(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    // A missing port on https and an explicit 443 give the same origin text.
    const int port = url.port(scheme == "https" ? 443 : 80);
    return scheme + "://" + url.host().toLower() + ":" + QString::number(port);
}

QString web_site_origin() {
    return site_origin();
}

} // namespace detail
} // namespace rt
