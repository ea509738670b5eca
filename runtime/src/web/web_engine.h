// The browser engine lives in a library of its own beside the kernel library, loaded on the
// first page or movie: loading it with the kernel would cost every start a third of a second
// before the window can show. The kernel's HTML views and Flash player reach it through this
// table of functions.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QColor;
class QUrl;
class QWidget;

namespace rt::detail {

struct WebEngine {
    // A browser view of the shared profile inside `host`, filling it; no context menu, no new
    // windows, and its pages navigate themselves only to the content service's site and to what
    // the program granted the view. `background` shows wherever no page has drawn yet.
    QWidget* (*create_view)(QWidget* host, const QColor& background);
    // Loads an http(s) address; a program page (native path), granted the view with `readable`
    // (native paths of files, or folders ending in "/") beside it; or a blank page for an
    // empty address.
    void (*load)(QWidget* view, const QString& address, const QStringList& readable);
    // Shows the program's own page, whose base is the local server's address that serves
    // nothing; `loaded` hears whether it loaded.
    void (*show_page)(QWidget* view, const QString& html, std::function<void(bool ok)> loaded);
    void (*run_script)(QWidget* view, const QString& script);
    // Runs a script of the program's own page and hands its value, as text, to `result`.
    void (*evaluate)(QWidget* view, const QString& script, std::function<void(QString)> result);
    // Grants the view this file (native path) and `readable` in place of what it was granted
    // before; the file's address, empty when it cannot be served.
    QString (*grant)(QWidget* view, const QString& native_path, const QStringList& readable);
    // Hands `changed` the title of the view's page each time the page changes it, for as long
    // as the view lives: the program's own pages tell their progress this way, at once, where
    // asking them would wait for the next look.
    void (*watch_title)(QWidget* view, std::function<void(const QString& title)> changed);
};

// The engine, loaded on first use; null when its library cannot be loaded.
const WebEngine* web_engine();

// "scheme://host:port" of an http(s) address, lower case; empty for anything else.
QString origin_of(const QUrl& url);
// The origin of the content service's site, empty when none was set (kept by the kernel).
QString web_site_origin();

// The library's name beside the kernel library, and the one function it exports.
inline constexpr const char* web_engine_library_name = "krnln-web.fnr";
inline constexpr const char* web_engine_entry = "lanmei_web_engine";

} // namespace rt::detail
