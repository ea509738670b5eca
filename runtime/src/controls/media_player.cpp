// The media player: audio and video through Qt Multimedia.
#include "../style_rules.h"
#include "control_kind.h"
#include "runtime/controls/players.h"
#include "runtime/files.h"
#include "runtime/web_site.h"
#include "title_card.h"
#include "transport_bar.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPalette>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace rt {
namespace detail {
namespace {

struct MediaState : KindState {
    ControlImpl* control = nullptr;
    QWidget* face = nullptr;
    // All owned by the face and made on first use (see ensure_player).
    QMediaPlayer* player = nullptr;
    QVideoWidget* video = nullptr;
    TitleCard* card = nullptr;
    TransportBar* bar = nullptr;
    QString title;
    QColor card_colour;
    bool failed = false;
    std::string url; // as the program gave it (GBK)
    bool stretch = true;
    int frames_shown = 0;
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

// The card stands in the video's place while a title is set and the media shows no picture,
// and once a video has played to its end: its last frame would look like a picture stuck.
void update_card(MediaState& state) {
    if (!state.card)
        return;
    const bool ended = state.player->mediaStatus() == QMediaPlayer::EndOfMedia;
    const bool card = !state.title.isEmpty() && (!state.player->hasVideo() || ended);
    state.card->set_title(state.title, state.card_colour);
    state.card->setVisible(card);
    state.video->setVisible(!card && !ended);
    state.card->set_moving(card && !state.failed &&
                           state.player->playbackState() == QMediaPlayer::PlayingState);
}

// Says once that the media set last cannot play; the bar shows play again, disabled, and the
// card keeps still until a new address.
void report_failure(MediaState& state) {
    if (state.failed)
        return;
    state.failed = true;
    if (state.bar)
        state.bar->set_failed(true);
    // Said before the player stops, so that whoever listens to both hears the failure first.
    state.control->fire(ControlEvent::Failed);
    if (state.player)
        state.player->stop();
    update_card(state);
}

// The player and its video widget start the media framework, which on its first run scans
// every plug-in of the system: they are made when something is first played, so that the
// window's start never waits for that.
QMediaPlayer* ensure_player(MediaState& state) {
    if (state.player)
        return state.player;
    state.video = new QVideoWidget(state.face);
    state.video->setAspectRatioMode(state.stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio);
    state.face->layout()->addWidget(state.video);
    state.video->show();
    state.player = new QMediaPlayer(state.face);
    state.player->setAudioOutput(new QAudioOutput(state.player));
    state.player->setVideoOutput(state.video);
    state.card = new TitleCard(state.face);
    state.card->hide();
    state.face->layout()->addWidget(state.card);
    MediaState* raw = &state;
    // The bar along the bottom, inside the player's area.
    state.bar = new TransportBar(state.face, state.player);
    state.face->layout()->addWidget(state.bar);
    state.face->layout()->setSpacing(0);
    state.bar->on_play_pressed = [raw] { raw->control->fire(ControlEvent::PlayPressed); };
    QObject::connect(state.video->videoSink(), &QVideoSink::videoFrameChanged, state.face,
                     [raw](const QVideoFrame& frame) {
                         if (frame.isValid())
                             ++raw->frames_shown;
                     });
    QObject::connect(state.player, &QMediaPlayer::hasVideoChanged, state.face,
                     [raw] { update_card(*raw); });
    QObject::connect(state.player, &QMediaPlayer::mediaStatusChanged, state.face,
                     [raw] { update_card(*raw); });
    QObject::connect(state.player, &QMediaPlayer::playbackStateChanged, state.face, [raw] {
        update_card(*raw);
        raw->control->fire(ControlEvent::PlaybackChanged);
    });
    // A missing file, an address that answers with an error, or bytes no decoder takes.
    QObject::connect(state.player, &QMediaPlayer::errorOccurred, state.face, [raw] {
        if (!raw->player->source().isEmpty())
            report_failure(*raw);
    });
    QObject::connect(state.player, &QMediaPlayer::mediaStatusChanged, state.face,
                     [raw](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::InvalidMedia)
                             report_failure(*raw);
                     });
    return state.player;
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
    state.frames_shown = 0;
    state.failed = false;
    if (state.bar)
        state.bar->set_failed(false);
    if (address.empty() && !state.player)
        return;
    const QUrl source = address.empty() ? QUrl() : detail::media_url(address);
    detail::ensure_player(state)->setSource(source);
    detail::update_card(state);
    // An address the player may not take is a failure too, said at once.
    if (!address.empty() && source.isEmpty())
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
    detail::ensure_player(state)->play();
}

void MediaPlayer::stop() {
    if (QMediaPlayer* player = detail::media(impl_).player)
        player->stop();
}

void MediaPlayer::set_stretch_to_fit(bool stretch) {
    detail::MediaState& state = detail::media(impl_);
    state.stretch = stretch;
    if (state.video)
        state.video->setAspectRatioMode(stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio);
}

bool MediaPlayer::stretch_to_fit() const {
    return detail::media(impl_).stretch;
}

bool MediaPlayer::playing() const {
    const QMediaPlayer* player = detail::media(impl_).player;
    return player && player->playbackState() == QMediaPlayer::PlayingState;
}

bool MediaPlayer::paused() const {
    const QMediaPlayer* player = detail::media(impl_).player;
    return player && player->playbackState() == QMediaPlayer::PausedState;
}

std::int64_t MediaPlayer::position_ms() const {
    const QMediaPlayer* player = detail::media(impl_).player;
    return player ? player->position() : 0;
}

int MediaPlayer::frames_shown() const {
    return detail::media(impl_).frames_shown;
}

void MediaPlayer::set_title_card(std::string_view title, std::string_view colour_of) {
    detail::MediaState& state = detail::media(impl_);
    state.title = detail::to_qstring(title);
    const std::optional<Colour> skin =
        colour_of.empty() ? std::nullopt : detail::skin_background_of(colour_of);
    state.card_colour = skin ? detail::qt_colour(*skin) : QColor(41, 182, 246);
    detail::update_card(state);
}

bool MediaPlayer::title_card_shown() const {
    const detail::MediaState& state = detail::media(impl_);
    return state.card && !state.card->isHidden();
}

bool MediaPlayer::title_card_moving() const {
    const detail::MediaState& state = detail::media(impl_);
    return state.card && state.card->moving();
}

bool MediaPlayer::failed() const {
    return detail::media(impl_).failed;
}

bool MediaPlayer::ended() const {
    const QMediaPlayer* player = detail::media(impl_).player;
    return player && player->mediaStatus() == QMediaPlayer::EndOfMedia;
}

namespace testing {

void press_play_pause(MediaPlayer player) {
    if (detail::TransportBar* bar = detail::media(player.impl()).bar)
        bar->press_play_pause();
}

void press_stop(MediaPlayer player) {
    if (detail::TransportBar* bar = detail::media(player.impl()).bar)
        bar->press_stop();
}

void move_to_second(MediaPlayer player, int second) {
    if (detail::TransportBar* bar = detail::media(player.impl()).bar)
        bar->move_to(second);
}

std::string transport_time_text(MediaPlayer player) {
    const detail::TransportBar* bar = detail::media(player.impl()).bar;
    return bar ? bar->time_text().toStdString() : std::string();
}

bool transport_shows_pause(MediaPlayer player) {
    const detail::TransportBar* bar = detail::media(player.impl()).bar;
    return bar && bar->shows_pause();
}

} // namespace testing

} // namespace rt
