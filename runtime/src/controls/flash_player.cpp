// The Flash player: the Flash runtime in a browser view of the shared profile, showing one
// movie on a black stage.
#include "control_kind.h"
#include "runtime/controls/players.h"
#include "runtime/files.h"

#include "../web/local_web_server.h"
#include "../web/web_profile.h"

#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace rt {
namespace detail {
namespace {

struct FlashState : KindState {
    QWidget* face = nullptr;
    QWebEngineView* view = nullptr; // made on the first movie, then kept warm
    std::string movie;              // as the program gave it (GBK)
    QString pending_source;         // the movie to show once the engine has started
    bool engine_start_queued = false;
};

QString stage_page(const QString& movie_address) {
    return QString("<!DOCTYPE html><html><head><style>"
                   "html,body{margin:0;width:100%;height:100%;overflow:hidden;background:#000}"
                   "embed,ruffle-embed{display:block;width:100%;height:100%}"
                   "</style></head><body><embed type=\"application/x-shockwave-flash\" "
                   "src=\"%1\" width=\"100%\" height=\"100%\"></body></html>")
        .arg(movie_address.toHtmlEscaped());
}

// The address the runtime loads a movie from, or empty when there is nothing to load.
QString movie_source(std::string_view address) {
    QString text = to_qstring(address);
    if (text.startsWith("http://") || text.startsWith("https://"))
        return text;
    if (!file_exists(address))
        return {};
    LocalWebServer* server = LocalWebServer::instance();
    return server ? server->local_address(QString::fromStdString(native_path(address))) : QString();
}

QWebEngineView* view_of(FlashState& state) {
    if (!state.view) {
        state.view = new QWebEngineView(state.face);
        state.view->setPage(new QWebEnginePage(shared_web_profile(), state.view));
        state.view->setContextMenuPolicy(Qt::NoContextMenu);
        state.face->layout()->addWidget(state.view);
    }
    return state.view;
}

QWidget* create_flash_player(ControlImpl& control, const ControlSpec&, QWidget* parent) {
    QWidget* face = make_player_face(parent);
    auto state = std::make_unique<FlashState>();
    state->face = face;
    control.state = std::move(state);
    return face;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::FlashPlayer, create_flash_player},
};

FlashState& flash(const ControlImpl* impl) {
    return impl->state_as<FlashState>();
}

// Loads the pending movie on the stage, or unloads what played when there is none.
void show_pending_movie(FlashState& state) {
    if (state.pending_source.isEmpty()) {
        if (state.view)
            state.view->setUrl(QUrl("about:blank"));
        return;
    }
    LocalWebServer* server = LocalWebServer::instance();
    view_of(state)->setHtml(stage_page(state.pending_source),
                            QUrl(server ? server->base() : QString("about:blank")));
}

// Runs a call on the page's movie, whatever element the runtime made of it.
void call_movie(FlashState& state, const char* method) {
    if (state.view)
        state.view->page()->runJavaScript(
            QString("(function(){var m=document.querySelector('ruffle-embed,ruffle-player');"
                    "if(m&&m.%1)m.%1();})();")
                .arg(method));
}

} // namespace

std::span<const ControlKindOps> flash_player_kinds() {
    return kinds;
}

} // namespace detail

void FlashPlayer::set_movie(std::string_view address) {
    detail::FlashState& state = detail::flash(impl_);
    state.movie = std::string(address);
    state.pending_source = detail::movie_source(address);
    if (state.view) {
        detail::show_pending_movie(state);
        return;
    }
    // The engine takes a while to start: it starts once the window has been shown (the
    // start-up sets the opening animation while the window is still being built).
    if (state.pending_source.isEmpty() || state.engine_start_queued)
        return;
    state.engine_start_queued = true;
    QTimer::singleShot(0, state.face, [&state] {
        state.engine_start_queued = false;
        if (!state.pending_source.isEmpty())
            detail::show_pending_movie(state);
    });
}

std::string FlashPlayer::movie() const {
    return detail::flash(impl_).movie;
}

void FlashPlayer::play() {
    detail::call_movie(detail::flash(impl_), "play");
}

void FlashPlayer::stop() {
    detail::call_movie(detail::flash(impl_), "pause");
}

} // namespace rt
