// The browser engine lives in a library of its own beside the kernel library, loaded on the
// first page or movie: loading it with the kernel would cost every start a third of a second
// before the window can show. The kernel's HTML views and Flash player reach it through this
// table of functions.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace rt::detail {

struct WebEngine {
    // A browser view of the shared profile inside `host`, filling it; no context menu.
    QWidget* (*create_view)(QWidget* host);
    // Loads a program path, an http address, or a blank page for an empty address.
    void (*load)(QWidget* view, const QString& address);
    // Shows this page, whose relative addresses resolve against the local server; `loaded`
    // hears whether it loaded.
    void (*show_page)(QWidget* view, const QString& html, std::function<void(bool ok)> loaded);
    void (*run_script)(QWidget* view, const QString& script);
    // The local server's address for a file (native path); empty when it cannot serve it.
    QString (*local_address)(const QString& native_path);
};

// The engine, loaded on first use; null when its library cannot be loaded.
const WebEngine* web_engine();

// The library's name beside the kernel library, and the one function it exports.
inline constexpr const char* web_engine_library_name = "krnln-web.fnr";
inline constexpr const char* web_engine_entry = "lanmei_web_engine";

} // namespace rt::detail
