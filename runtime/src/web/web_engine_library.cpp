// The browser engine's library: the views, the shared profile and the local server, behind the
// table the kernel loads.
#include "local_web_server.h"
#include "web_engine.h"
#include "web_profile.h"

#include <QLayout>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace rt::detail {
namespace {

QWebEngineView* as_view(QWidget* view) {
    return static_cast<QWebEngineView*>(view);
}

QWidget* create_view(QWidget* host) {
    QWebEngineProfile* profile = shared_web_profile(); // starts the engine
    auto* view = new QWebEngineView(host);
    view->setPage(new QWebEnginePage(profile, view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    if (host->layout())
        host->layout()->addWidget(view);
    return view;
}

void load(QWidget* view, const QString& address) {
    as_view(view)->load(address.isEmpty() ? QUrl("about:blank") : QUrl(web_address_for(address)));
}

void show_page(QWidget* view, const QString& html, std::function<void(bool ok)> loaded) {
    LocalWebServer* server = LocalWebServer::instance();
    QObject::connect(as_view(view), &QWebEngineView::loadFinished, view, loaded,
                     Qt::SingleShotConnection);
    // A page whose process ended is gone as if it had never loaded.
    QObject::connect(
        as_view(view)->page(), &QWebEnginePage::renderProcessTerminated, view,
        [loaded = std::move(loaded)] { loaded(false); }, Qt::SingleShotConnection);
    as_view(view)->setHtml(html, QUrl(server ? server->base() : QString("about:blank")));
}

void run_script(QWidget* view, const QString& script) {
    as_view(view)->page()->runJavaScript(script);
}

QString local_address(const QString& native_path) {
    LocalWebServer* server = LocalWebServer::instance();
    return server ? server->local_address(native_path) : QString();
}

constexpr WebEngine engine = {create_view, load, show_page, run_script, local_address};

} // namespace
} // namespace rt::detail

// Called once, right after the kernel loaded this library and before any view exists.
// The engine composes its pages in software, through the scene graph's software backend, and
// they are drawn like any widget. Drawing through GL would load the system's GL driver (on a
// machine without a graphics card a software one of 40 MB that takes a tenth of a second to
// start) and make the toolkit recreate the main window as a GL surface, which blinks; the
// movies a child watches are small enough for the processor alone. (The kernel offers the
// engine the shared GL context it insists on, one that is never created.)
extern "C" __attribute__((visibility("default"))) const rt::detail::WebEngine* lanmei_web_engine() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return &rt::detail::engine;
}
