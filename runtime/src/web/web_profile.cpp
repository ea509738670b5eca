#include "web_profile.h"

#include "../qt_text.h"
#include "local_web_server.h"
#include "runtime/files.h"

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
// sees the movie and nothing of the runtime behind it.
// A page may name a local file by its absolute path (the FLV page hands the player movie the
// video's program path); against the local server's address that path lacks the token, and
// the rule puts it back, so that only the program's own pages reach local files.
QString ruffle_configuration(const LocalWebServer& server) {
    const QString origin = server.origin();
    const QString token_path = server.base().mid(origin.size());
    QString escaped_origin = QRegularExpression::escape(origin);
    escaped_origin.replace("\\", "\\\\").replace("'", "\\'");
    return QString("window.RufflePlayer = window.RufflePlayer || {};"
                   "window.RufflePlayer.config = {publicPath: '%1', autoplay: 'on',"
                   " splashScreen: false, unmuteOverlay: 'hidden', contextMenu: 'off',"
                   " letterbox: 'on', warnOnUnsupportedContent: false, logLevel: 'error',"
                   " urlRewriteRules: [[new RegExp('^%2(?!%3)'), '%4']]};")
        .arg(server.ruffle_base(), escaped_origin, token_path, server.base() + "local/");
}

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
    script.setSourceCode(ruffle_configuration(*server) + "\n" +
                         QString::fromUtf8(script_file.readAll()));
    profile->scripts()->insert(script);
}

// Switches the engine reads once, when the first profile starts it; switches already in the
// environment come after ours and win.
//  - The Flash runtime is 14 MB of WebAssembly. Compiled function by function as the movie
//    first calls them, by the baseline compiler only, it starts in about two thirds of the
//    time and the page takes 100 MB less; children's movies never need the optimizing
//    compiler's speed, which the two cores of a family computer spend instead on starting.
//  - Sound plays from the engine's main process instead of a process of its own (20 MB).
void set_engine_switches() {
    QByteArray switches = "--js-flags=--wasm-lazy-compilation,--liftoff-only "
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
        inject_flash_runtime(created);
        return created;
    }();
    return profile;
}

QString web_address_for(const QString& address) {
    if (address.isEmpty() || address.contains("://") || address.startsWith("about:"))
        return address;
    // A program path: served from the local server, so that what the page loads beside it
    // (movies, videos) loads from the same place.
    QString native = QString::fromStdString(native_path(to_gbk(address)));
    if (LocalWebServer* server = LocalWebServer::instance())
        return server->local_address(native);
    return "file://" + native;
}

} // namespace rt::detail
