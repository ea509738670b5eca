// The browser engine's library: the views, the shared profile and the local server, behind the
// table the kernel loads.
#include "guarded_page.h"
#include "local_web_server.h"
#include "web_engine.h"
#include "web_profile.h"

#include <QLayout>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>

namespace rt::detail {
namespace {

QWebEngineView* as_view(QWidget* view) {
    return static_cast<QWebEngineView*>(view);
}

GuardedPage* page_of(QWidget* view) {
    return static_cast<GuardedPage*>(as_view(view)->page());
}

QWidget* create_view(QWidget* host, const QColor& background) {
    QWebEngineProfile* profile = shared_web_profile(); // starts the engine
    auto* view = new QWebEngineView(host);
    auto* page = new GuardedPage(profile, view);
    page->setBackgroundColor(background);
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // What the view was granted goes with it.
    QObject::connect(page, &QObject::destroyed, [token = page->capability_holder()] {
        if (LocalWebServer* server = LocalWebServer::instance(); server && !token->isEmpty())
            server->revoke(*token);
    });
    if (host->layout())
        host->layout()->addWidget(view);
    return view;
}

// Replaces what the view was granted; the file's address, empty when it cannot be served.
QString grant(QWidget* view, const QString& native_path, const QStringList& readable) {
    GuardedPage* page = page_of(view);
    LocalWebServer* server = LocalWebServer::instance();
    if (!server)
        return {};
    QByteArray& token = *page->capability_holder();
    if (!token.isEmpty())
        server->revoke(token);
    token.clear();
    // Nothing to grant: the view only loses what it held.
    const QString address =
        native_path.isEmpty() ? QString() : server->grant(native_path, readable, token);
    page->set_own_prefix(address.isEmpty() ? QString() : server->address_under(token, "") + "/");
    return address;
}

void set_rewrite_script(QWidget* view, const QString& capability_base) {
    QWebEngineScriptCollection& scripts = page_of(view)->scripts();
    for (const QWebEngineScript& old : scripts.find("local-rewrite"))
        scripts.remove(old);
    if (capability_base.isEmpty())
        return;
    QWebEngineScript script;
    script.setName("local-rewrite");
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(local_rewrite_script(capability_base));
    scripts.insert(script);
}

void load(QWidget* view, const QString& address, const QStringList& readable) {
    QString target = "about:blank";
    QString capability_base;
    if (address.startsWith("http://", Qt::CaseInsensitive) ||
        address.startsWith("https://", Qt::CaseInsensitive)) {
        target = address;
        grant(view, {}, {}); // a remote page holds nothing of ours
    } else if (!address.isEmpty()) {
        const QString local = grant(view, address, readable);
        if (!local.isEmpty()) {
            target = local;
            // A page handed single files names them by their program paths (the FLV page its
            // video); a page handed a folder reads beside itself and needs no rule.
            if (std::any_of(readable.begin(), readable.end(),
                            [](const QString& path) { return !path.endsWith('/'); }))
                capability_base = page_of(view)->own_prefix();
        }
    } else {
        grant(view, {}, {});
    }
    set_rewrite_script(view, capability_base);
    page_of(view)->expect(QUrl(target));
    as_view(view)->load(QUrl(target));
}

void show_page(QWidget* view, const QString& html, std::function<void(bool ok)> loaded) {
    LocalWebServer* server = LocalWebServer::instance();
    QObject::connect(as_view(view), &QWebEngineView::loadFinished, view, loaded,
                     Qt::SingleShotConnection);
    // A page whose process ended is gone as if it had never loaded.
    QObject::connect(
        as_view(view)->page(), &QWebEnginePage::renderProcessTerminated, view,
        [loaded = std::move(loaded)] { loaded(false); }, Qt::SingleShotConnection);
    // The base is on the local server, so that the Flash runtime's files load from the same
    // origin; nothing is served below it.
    as_view(view)->setHtml(html, QUrl(server ? server->stage_base() : QString("about:blank")));
}

void run_script(QWidget* view, const QString& script) {
    as_view(view)->page()->runJavaScript(script);
}

void evaluate(QWidget* view, const QString& script, std::function<void(QString)> result) {
    as_view(view)->page()->runJavaScript(
        script, [result = std::move(result)](const QVariant& value) { result(value.toString()); });
}

void watch_title(QWidget* view, std::function<void(const QString&)> changed) {
    QObject::connect(as_view(view)->page(), &QWebEnginePage::titleChanged, view,
                     std::move(changed));
}

constexpr WebEngine engine = {create_view, load,  show_page,  run_script,
                              evaluate,    grant, watch_title};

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
