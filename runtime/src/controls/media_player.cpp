// The media player: audio and video through Qt Multimedia.
#include "control_kind.h"
#include "runtime/controls/players.h"
#include "runtime/files.h"
#include "runtime/web_site.h"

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
    QWidget* face = nullptr;
    // Both owned by the face and made on first use (see ensure_player).
    QMediaPlayer* player = nullptr;
    QVideoWidget* video = nullptr;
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
    state->face = face;
    control.state = std::move(state);
    return face;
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
    MediaState* raw = &state;
    QObject::connect(state.video->videoSink(), &QVideoSink::videoFrameChanged, state.face,
                     [raw](const QVideoFrame& frame) {
                         if (frame.isValid())
                             ++raw->frames_shown;
                     });
    return state.player;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::MediaPlayer, create_media_player},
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
    if (address.empty() && !state.player)
        return;
    detail::ensure_player(state)->setSource(address.empty() ? QUrl() : detail::media_url(address));
}

std::string MediaPlayer::url() const {
    return detail::media(impl_).url;
}

void MediaPlayer::play() {
    detail::ensure_player(detail::media(impl_))->play();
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

std::int64_t MediaPlayer::position_ms() const {
    const QMediaPlayer* player = detail::media(impl_).player;
    return player ? player->position() : 0;
}

int MediaPlayer::frames_shown() const {
    return detail::media(impl_).frames_shown;
}

} // namespace rt
