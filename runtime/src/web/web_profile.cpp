#include "web_profile.h"

#include "local_web_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace rt::detail {
namespace {

// Autoplay with sound, no splash screen, no unmute overlay and no context menu: the child
// sees the movie and nothing of the runtime behind it. Movies may neither script the page nor
// open addresses. Every page can read this, so it holds nothing but the runtime's public
// address. (A page's own script may have put its capability's rewrite rule there first.)
QString ruffle_configuration(const LocalWebServer& server) {
    return QString("window.RufflePlayer = window.RufflePlayer || {};"
                   "window.RufflePlayer.config = Object.assign({publicPath: '%1', autoplay: 'on',"
                   " splashScreen: false, unmuteOverlay: 'hidden', contextMenu: 'off',"
                   " letterbox: 'on', warnOnUnsupportedContent: false, logLevel: 'error'},"
                   " window.RufflePlayer.config || {},"
                   " {allowScriptAccess: false, openUrlMode: 'deny'});")
        .arg(server.ruffle_base());
}

// The Flash runtime draws its own panels inside each player's shadow tree: an error panel in
// English with links to its wiki, and messages such as "cannot parse the requested file". A
// child must never see them, not even for the moment before the program notices the failure
// and shows its own words, so every player's shadow tree gets a style that hides them before
// the runtime has drawn anything into it. The elements stay in place, so that the program can
// still ask whether the runtime gave up.
const char* const hide_flash_runtime_panels =
    "(function(){var attach=Element.prototype.attachShadow;"
    "var hidden='#panic,#panic-details-modal,#message-overlay,#hardware-acceleration-modal,"
    "#clipboard-modal,#save-manager,#video-modal{display:none!important}';"
    "Element.prototype.attachShadow=function(options){var root=attach.call(this,options);"
    "if(/^ruffle-/i.test(this.tagName)){var style=document.createElement('style');"
    "style.textContent=hidden;root.appendChild(style);}return root;};})();";

void inject_flash_runtime(QWebEngineProfile* profile) {
    LocalWebServer* server = LocalWebServer::instance();
    QFile script_file(ruffle_folder() + "/ruffle.js");
    if (!server || !script_file.open(QIODevice::ReadOnly))
        return; // Flash content then stays as the page has it
    QWebEngineScript script;
    script.setName("flash-runtime");
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(ruffle_configuration(*server) + "\n" + hide_flash_runtime_panels + "\n" +
                         QString::fromUtf8(script_file.readAll()));
    profile->scripts()->insert(script);
}

// Switches the engine reads once, when the first profile starts it; switches already in the
// environment come after ours and win.
//  - The Flash runtime is 14 MB of WebAssembly. Compiled function by function as the movie
//    first calls them, by the baseline compiler only, it starts in about two thirds of the
//    time and the page takes 100 MB less; children's movies never need the optimizing
//    compiler's speed, which the two cores of a family computer spend instead on starting.
//    Each function is also checked only when it is first compiled, as it would be anyway
//    before it runs, instead of all of them before the module starts: the module is ready
//    in half the time (60 ms instead of 110 on a fast machine).
//  - Sound plays from the engine's main process instead of a process of its own (20 MB).
void set_engine_switches() {
    QByteArray switches =
        "--js-flags=--wasm-lazy-compilation,--wasm-lazy-validation,--liftoff-only "
        "--disable-features=AudioServiceOutOfProcess";
    const QByteArray given = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!given.isEmpty())
        switches += " " + given;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", switches);
}

} // namespace

QWebEngineProfile* shared_web_profile() {
    static QWebEngineProfile* profile = [] {
        set_engine_switches();
        // A profile without a storage name keeps everything in memory.
        auto* created = new QWebEngineProfile(QCoreApplication::instance());
        QWebEngineSettings* settings = created->settings();
        settings->setDefaultTextEncoding("GBK");
        // Left unset it reads false, but the audio context stays blocked until a click.
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        inject_flash_runtime(created);
        return created;
    }();
    return profile;
}

QString local_rewrite_script(const QString& capability_base) {
    LocalWebServer* server = LocalWebServer::instance();
    if (!server)
        return {};
    QString escaped_origin = QRegularExpression::escape(server->origin());
    escaped_origin.replace("\\", "\\\\").replace("'", "\\'");
    return QString("window.RufflePlayer = window.RufflePlayer || {};"
                   "window.RufflePlayer.config = window.RufflePlayer.config || {};"
                   "window.RufflePlayer.config.urlRewriteRules ="
                   " [[new RegExp('^%1(?!c/|ruffle/)'), '%2']];")
        .arg(escaped_origin, capability_base);
}

} // namespace rt::detail
