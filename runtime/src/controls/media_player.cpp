// The media player: its face and what the program asks of it; the picture, the sound and the
// bar are the media library's stage, made inside the face when something is first played.
#include "../media/media_engine.h"
#include "../style_rules.h"
#include "control_kind.h"
#include "runtime/controls/players.h"
#include "runtime/files.h"
#include "runtime/web_site.h"

#include <QUrl>

namespace rt {
namespace detail {
namespace {

struct MediaState : KindState {
    ControlImpl* control = nullptr;
    QWidget* face = nullptr;
    // Made on first use, inside the face and owned by it (see ensure_stage).
    MediaStage* stage = nullptr;
    QString title;
    QColor card_colour;
    bool failed = false;
    std::string url; // as the program gave it (GBK)
    bool stretch = true;
};

// Only the network's and the program's own files play: another scheme or a path elsewhere
// plays nothing.
QUrl media_url(std::string_view address) {
    switch (address_kind(address)) {
    case AddressKind::web:
        return QUrl(to_qstring(address));
    case AddressKind::program_file:
        return QUrl::fromLocalFile(QString::fromStdString(native_path(address)));
    default:
        return {};
    }
}

QWidget* create_media_player(ControlImpl& control, const ControlSpec&, QWidget* parent) {
    QWidget* face = make_player_face(parent);

    auto state = std::make_unique<MediaState>();
    state->control = &control;
    state->face = face;
    control.state = std::move(state);
    return face;
}

// Says once that the media set last cannot play; the bar shows play again, disabled, and the
// card keeps still until a new address.
void report_failure(MediaState& state) {
    if (state.failed)
        return;
    state.failed = true;
    // Said before the player stops, so that whoever listens to both hears the failure first.
    auto say = [&state] { state.control->fire(ControlEvent::Failed); };
    if (state.stage)
        state.stage->fail(say);
    else
        say();
}

// The stage starts the media framework, which on its first run scans every plug-in of the
// system, and it lives in the media library: it is made when something is first played, so
// that the window's start never waits for either. Null when the media library cannot be
// loaded: the player then fails as one that cannot decode what it was given.
MediaStage* ensure_stage(MediaState& state) {
    if (state.stage)
        return state.stage;
    const MediaEngine* engine = media_engine();
    if (!engine)
        return nullptr;
    MediaState* raw = &state;
    state.stage = engine->create_stage(
        state.face, state.stretch,
        {.failed = [raw] { report_failure(*raw); },
         .play_pressed = [raw] { raw->control->fire(ControlEvent::PlayPressed); },
         .playback_changed = [raw] { raw->control->fire(ControlEvent::PlaybackChanged); }});
    state.stage->set_title_card(state.title, state.card_colour);
    return state.stage;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::MediaPlayer, create_media_player, nullptr, nullptr,
     event_bit(ControlEvent::Failed) | event_bit(ControlEvent::PlayPressed) |
         event_bit(ControlEvent::PlaybackChanged)},
};

MediaState& media(const ControlImpl* impl) {
    return impl->state_as<MediaState>();
}

} // namespace

std::span<const ControlKindOps> media_player_kinds() {
    return kinds;
}

} // namespace detail

void MediaPlayer::set_url(std::string_view address) {
    detail::MediaState& state = detail::media(impl_);
    state.url = std::string(address);
    state.failed = false;
    if (address.empty() && !state.stage)
        return;
    const QUrl source = address.empty() ? QUrl() : detail::media_url(address);
    if (detail::MediaStage* stage = detail::ensure_stage(state))
        stage->set_source(source);
    // An address the player may not take is a failure too, said at once; so is any address
    // without the media library.
    if (!address.empty() && (source.isEmpty() || !state.stage))
        detail::report_failure(state);
}

std::string MediaPlayer::url() const {
    return detail::media(impl_).url;
}

void MediaPlayer::play() {
    detail::MediaState& state = detail::media(impl_);
    // What failed stays failed until a new address: playing it again would only show the bar
    // and the card as if it played.
    if (state.failed)
        return;
    if (detail::MediaStage* stage = detail::ensure_stage(state))
        stage->play();
}

void MediaPlayer::stop() {
    if (detail::MediaStage* stage = detail::media(impl_).stage)
        stage->stop();
}

void MediaPlayer::set_stretch_to_fit(bool stretch) {
    detail::MediaState& state = detail::media(impl_);
    state.stretch = stretch;
    if (state.stage)
        state.stage->set_stretch_to_fit(stretch);
}

bool MediaPlayer::stretch_to_fit() const {
    return detail::media(impl_).stretch;
}

bool MediaPlayer::playing() const {
    const detail::MediaStage* stage = detail::media(impl_).stage;
    return stage && stage->playing();
}

bool MediaPlayer::paused() const {
    const detail::MediaStage* stage = detail::media(impl_).stage;
    return stage && stage->paused();
}

std::int64_t MediaPlayer::position_ms() const {
    const detail::MediaStage* stage = detail::media(impl_).stage;
    return stage ? stage->position_ms() : 0;
}

std::int64_t MediaPlayer::duration_ms() const {
    const detail::MediaStage* stage = detail::media(impl_).stage;
    return stage ? stage->duration_ms() : 0;
}

int MediaPlayer::frames_shown() const {
    const detail::MediaStage* stage = detail::media(impl_).stage;
    return stage ? stage->frames_shown() : 0;
}

void MediaPlayer::set_title_card(std::string_view title, std::string_view colour_of) {
    detail::MediaState& state = detail::media(impl_);
    state.title = detail::to_qstring(title);
    const std::optional<Colour> skin =
        colour_of.empty() ? std::nullopt : detail::skin_background_of(colour_of);
    state.card_colour = skin ? detail::qt_colour(*skin) : QColor(41, 182, 246);
    if (state.stage)
        state.stage->set_title_card(state.title, state.card_colour);
}

bool MediaPlayer::title_card_shown() const {
    const detail::MediaStage* stage = detail::media(impl_).stage;
    return stage && stage->title_card_shown();
}

bool MediaPlayer::title_card_moving() const {
    const detail::MediaStage* stage = detail::media(impl_).stage;
    return stage && stage->title_card_moving();
}

bool MediaPlayer::failed() const {
    return detail::media(impl_).failed;
}

bool MediaPlayer::ended() const {
    const detail::MediaStage* stage = detail::media(impl_).stage;
    return stage && stage->ended();
}

namespace testing {

void press_play_pause(MediaPlayer player) {
    if (detail::MediaStage* stage = detail::media(player.impl()).stage)
        stage->press_play_pause();
}

void press_stop(MediaPlayer player) {
    if (detail::MediaStage* stage = detail::media(player.impl()).stage)
        stage->press_stop();
}

void move_to_second(MediaPlayer player, int second) {
    if (detail::MediaStage* stage = detail::media(player.impl()).stage)
        stage->move_to_second(second);
}

std::string transport_time_text(MediaPlayer player) {
    const detail::MediaStage* stage = detail::media(player.impl()).stage;
    return stage ? stage->transport_time_text().toStdString() : std::string();
}

bool transport_shows_pause(MediaPlayer player) {
    const detail::MediaStage* stage = detail::media(player.impl()).stage;
    return stage && stage->transport_shows_pause();
}

} // namespace testing

} // namespace rt
