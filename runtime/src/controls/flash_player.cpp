// The Flash player: the Flash runtime in a browser view of the shared profile, showing one
// movie on a black stage.
#include "control_kind.h"
#include "flash_poster.h"
#include "runtime/controls/players.h"
#include "runtime/files.h"
#include "runtime/web_site.h"

#include "../web/readable_paths.h"
#include "../web/web_engine.h"

#include <QColor>
#include <QTimer>

namespace rt {
namespace detail {
namespace {

struct FlashState : KindState {
    ControlImpl* control = nullptr;
    QWidget* face = nullptr;
    // The browser view, made on the first movie and kept warm from movie to movie; let go
    // while the player is put away.
    QWidget* view = nullptr;
    // The stage page has loaded with the Flash runtime started in it: later movies only
    // replace the player in it, without loading the runtime again.
    bool stage_ready = false;
    int stage_loads = 0; // pages asked for; only the last one's load counts
    std::string movie;   // as the program gave it (GBK)
    // The movie to show once the engine has started: an http address or a local file's native
    // path; empty when there is nothing to show.
    QString pending_source;
    QStringList pending_readable; // native paths the local movie may read beside it
    bool engine_start_queued = false;
    // Each movie given counts one on; a look at whether it loaded speaks only for its own.
    int movie_generation = 0;
    bool failed = false;
    // The poster and the movie it stands in for; the picture is read when first shown.
    QByteArray poster_picture;
    QByteArray poster_movie_sha256;
    PosterCover* poster = nullptr; // made when first shown
};

// How long a movie may take until the Flash runtime says it has loaded it: a local file at
// once, one from the service over a slow line rather longer.
constexpr int local_movie_patience_ms = 12000;
constexpr int web_movie_patience_ms = 30000;

// The stage: a black page showing the movie, if any. Its `lanmeiStage` replaces the movie
// with another (an empty address leaves the stage empty): the Flash runtime's player goes
// away with its sound, and a new one starts in the runtime already loaded. Each movie comes
// with the player's count of movies given, and once it has drawn its first frame the page's
// title says so with that count ("drawn 3"): a title the program hears at once, and one that
// an earlier movie's late word cannot be mistaken for.
QString stage_page(const QString& movie_address, int generation) {
    const QString movie =
        movie_address.isEmpty()
            ? QString()
            : QString("<embed type=\"application/x-shockwave-flash\" src=\"%1\" width=\"100%\" "
                      "height=\"100%\">")
                  .arg(movie_address.toHtmlEscaped());
    return QString("<!DOCTYPE html><html><head><style>"
                   "html,body{margin:0;width:100%;height:100%;overflow:hidden;background:#000}"
                   "embed,ruffle-embed,ruffle-player{display:block;width:100%;height:100%}"
                   "</style><script>var lanmeiLoaded=false,lanmeiGeneration=%2;"
                   // Drawn: two animation frames after the movie loaded, its first frame has
                   // been painted.
                   "document.addEventListener('loadeddata',function(){lanmeiLoaded=true;"
                   "var generation=lanmeiGeneration;"
                   "requestAnimationFrame(function(){requestAnimationFrame(function(){"
                   "if(generation==lanmeiGeneration)document.title='drawn '+generation;});});},"
                   "true);"
                   "function lanmeiStage(address,generation){lanmeiLoaded=false;"
                   "lanmeiGeneration=generation;document.title='';"
                   "document.querySelectorAll('embed,object,ruffle-embed,ruffle-object,"
                   "ruffle-player').forEach(function(e){e.remove();});"
                   "if(!address)return;"
                   "var player=window.RufflePlayer.newest().createPlayer();"
                   "document.body.appendChild(player);player.load({url:address,"
                   "allowScriptAccess:false,openUrlMode:'deny'});}"
                   "</script></head><body>%1</body></html>")
        .arg(movie, QString::number(generation)); // at once: an address may hold "%1"
}

// A JavaScript string literal of this text.
QString script_string(const QString& text) {
    QString literal = "'";
    for (QChar c : text) {
        if (c == '\\' || c == '\'' || c == '"')
            literal += QString("\\") + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            literal += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
        else
            literal += c;
    }
    return literal + "'";
}

bool is_web_address(const QString& text) {
    return text.startsWith("http://", Qt::CaseInsensitive) ||
           text.startsWith("https://", Qt::CaseInsensitive);
}

// What the stage will load for a movie address; empty when there is nothing to load. Local
// files become addresses of the engine's server only when the engine starts.
QString movie_source(std::string_view address) {
    switch (address_kind(address)) {
    case AddressKind::web:
        return to_qstring(address);
    case AddressKind::program_file:
        return file_exists(address) ? QString::fromStdString(native_path(address)) : QString();
    default:
        return {};
    }
}

QWidget* create_flash_player(ControlImpl& control, const ControlSpec&, QWidget* parent) {
    QWidget* face = make_player_face(parent);
    auto state = std::make_unique<FlashState>();
    state->control = &control;
    state->face = face;
    control.state = std::move(state);
    return face;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::FlashPlayer, create_flash_player, nullptr, nullptr,
     event_bit(ControlEvent::Failed)},
};

FlashState& flash(const ControlImpl* impl) {
    return impl->state_as<FlashState>();
}

// What the stage says of its movie: "panic" when the Flash runtime gave up on it (its own
// error panel stands in the player), "loaded" once it read the movie, else "waiting".
const char* const movie_state_script =
    "(function(){var m=document.querySelector('ruffle-embed,ruffle-player,ruffle-object');"
    "if(m&&m.shadowRoot&&m.shadowRoot.querySelector('#panic'))return 'panic';"
    "return m&&lanmeiLoaded?'loaded':'waiting';})()";
constexpr int movie_look_interval_ms = 1500;

bool poster_shown(const FlashState& state) {
    return state.poster && !state.poster->isHidden();
}

void hide_poster(FlashState& state) {
    if (state.poster)
        state.poster->hide();
}

// Shows the poster when the movie just set is the one it was drawn from, else hides it.
void show_poster_if_its_movie(FlashState& state) {
    const bool its_movie = !state.poster_picture.isEmpty() && !state.pending_source.isEmpty() &&
                           !is_web_address(state.pending_source) &&
                           file_has_sha256(state.pending_source, state.poster_movie_sha256);
    if (!its_movie) {
        hide_poster(state);
        return;
    }
    if (!state.poster) {
        state.poster = new PosterCover(state.face);
        state.poster->set_picture(QImage::fromData(state.poster_picture));
    }
    state.poster->show();
    state.poster->raise();
}

// How long the poster stays once the stage says its movie has drawn its first frame, so that
// the view has shown that frame too: the frame reaches the view some tens of milliseconds
// after the page drew it, and a poster taken away sooner lets the black stage show between
// the two (40 ms did, now and then).
constexpr int poster_overlap_ms = 60;

// Takes the poster away once the Flash runtime has drawn the movie it stands in for: the
// stage's title names the movie that drew.
void watch_first_frame(FlashState& state) {
    web_engine()->watch_title(state.view, [&state](const QString& title) {
        if (title != QString("drawn %1").arg(state.movie_generation) || !poster_shown(state))
            return;
        QTimer::singleShot(poster_overlap_ms, state.face,
                           [&state, generation = state.movie_generation] {
                               if (generation == state.movie_generation)
                                   hide_poster(state);
                           });
    });
}

// Looks at the stage now and then while the movie's patience lasts: a movie the Flash runtime
// gave up on, or one it has not read when the patience is over, raises Failed once.
void watch_movie(FlashState& state, int generation, int patience_left_ms) {
    QTimer::singleShot(movie_look_interval_ms, state.face, [&state, generation, patience_left_ms] {
        if (generation != state.movie_generation || !state.view || state.failed)
            return;
        web_engine()->evaluate(state.view, movie_state_script,
                               [&state, generation, patience_left_ms](const QString& seen) {
                                   if (generation != state.movie_generation || state.failed)
                                       return;
                                   const int left = patience_left_ms - movie_look_interval_ms;
                                   if (seen == "panic" || (seen != "loaded" && left <= 0)) {
                                       state.failed = true;
                                       hide_poster(state);
                                       // The Flash runtime's own error panel goes: the stage
                                       // stays black.
                                       web_engine()->run_script(state.view, "lanmeiStage('');");
                                       state.control->fire(ControlEvent::Failed);
                                   } else if (left > 0) {
                                       watch_movie(state, generation, left);
                                   }
                               });
    });
}

// Shows the pending movie on the stage, or leaves the stage empty when there is none.
void show_pending_movie(FlashState& state) {
    const WebEngine* engine = web_engine();
    if (!engine) {
        hide_poster(state); // nothing will replace it
        return;
    }
    if (!state.view) {
        // Black until the stage page has loaded: no white frame before the movie.
        state.view = engine->create_view(state.face, Qt::black);
        watch_first_frame(state);
        if (state.poster)
            state.poster->raise();
    }
    // The view holds a capability for its local movie only while it shows it; a web movie
    // (or none) leaves it holding nothing.
    const bool local = !state.pending_source.isEmpty() && !is_web_address(state.pending_source);
    const QString granted =
        engine->grant(state.view, local ? state.pending_source : QString(), state.pending_readable);
    const QString address = local ? granted : state.pending_source;
    if (!address.isEmpty())
        watch_movie(state, state.movie_generation,
                    local ? local_movie_patience_ms : web_movie_patience_ms);
    if (state.stage_ready) {
        engine->run_script(
            state.view, QString("lanmeiStage(%1,%2);")
                            .arg(script_string(address), QString::number(state.movie_generation)));
        return;
    }
    const int load = ++state.stage_loads;
    // The view stays hidden over the black face until its stage has loaded: a view draws
    // white before its first page.
    state.view->hide();
    engine->show_page(state.view, stage_page(address, state.movie_generation),
                      [&state, load](bool ok) {
                          state.stage_ready = ok && load == state.stage_loads;
                          if (load == state.stage_loads)
                              state.view->show();
                      });
}

// A hidden stage without a movie holds the Flash runtime's process (about 80 MB) for nothing.
// The play routine empties and hides the player before every entry, and gives it the next
// movie in the same turn when the entry is a movie, so the stage goes only when the turn ends
// with it still hidden and empty: a movie after a movie keeps the runtime started.
void let_stage_go_if_put_away(FlashState& state) {
    QTimer::singleShot(0, state.face, [&state, generation = state.movie_generation] {
        if (generation != state.movie_generation || !state.view ||
            !state.pending_source.isEmpty() || state.face->isVisible())
            return;
        hide_poster(state);
        delete state.view; // its page, and with it what the view was granted
        state.view = nullptr;
        state.stage_ready = false;
    });
}

// Runs a call on the page's movie, whatever element the runtime made of it.
void call_movie(FlashState& state, const char* method) {
    if (state.view)
        web_engine()->run_script(
            state.view,
            QString("(function(){var m=document.querySelector('ruffle-embed,ruffle-player');"
                    "if(m&&m.%1)m.%1();})();")
                .arg(method));
}

} // namespace

std::span<const ControlKindOps> flash_player_kinds() {
    return kinds;
}

} // namespace detail

void FlashPlayer::set_movie(std::string_view address, const std::vector<std::string>& readable) {
    detail::FlashState& state = detail::flash(impl_);
    state.movie = std::string(address);
    ++state.movie_generation;
    state.failed = false;
    state.pending_source = detail::movie_source(address);
    state.pending_readable = detail::native_readable(readable);
    detail::show_poster_if_its_movie(state);
    if (state.view) {
        detail::show_pending_movie(state);
        if (state.pending_source.isEmpty())
            detail::let_stage_go_if_put_away(state);
        return;
    }
    // The engine takes a while to start and holds the GUI thread while it does: it starts
    // once the window has been painted (the start-up sets the opening animation while the
    // window is still being built), so that the window and the poster are seen first.
    if (state.pending_source.isEmpty() || state.engine_start_queued)
        return;
    state.engine_start_queued = true;
    detail::after_paint(state.face->window(), [&state] {
        state.engine_start_queued = false;
        if (!state.pending_source.isEmpty())
            detail::show_pending_movie(state);
    });
}

void FlashPlayer::set_poster(std::string_view picture, std::string_view movie_sha256) {
    detail::FlashState& state = detail::flash(impl_);
    state.poster_picture = QByteArray(picture.data(), static_cast<qsizetype>(picture.size()));
    state.poster_movie_sha256 =
        QByteArray(movie_sha256.data(), static_cast<qsizetype>(movie_sha256.size()));
    delete state.poster;
    state.poster = nullptr;
}

bool FlashPlayer::poster_shown() const {
    return detail::poster_shown(detail::flash(impl_));
}

std::string FlashPlayer::movie() const {
    return detail::flash(impl_).movie;
}

bool FlashPlayer::holds_stage() const {
    return detail::flash(impl_).view != nullptr;
}

bool FlashPlayer::failed() const {
    return detail::flash(impl_).failed;
}

void FlashPlayer::play() {
    detail::call_movie(detail::flash(impl_), "play");
}

void FlashPlayer::stop() {
    detail::call_movie(detail::flash(impl_), "pause");
}

} // namespace rt
