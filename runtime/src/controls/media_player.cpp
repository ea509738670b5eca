// The media player: audio and video through Qt Multimedia.
#include "control_kind.h"
#include "runtime/controls/players.h"
#include "runtime/files.h"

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
    QMediaPlayer* player = nullptr; // owned by the face
    QVideoWidget* video = nullptr;
    std::string url; // as the program gave it (GBK)
    bool stretch = true;
    int frames_shown = 0;
};

QUrl media_url(std::string_view address) {
    QString text = to_qstring(address);
    if (text.contains("://"))
        return QUrl(text);
    return QUrl::fromLocalFile(QString::fromStdString(native_path(address)));
}

QWidget* create_media_player(ControlImpl& control, const ControlSpec&, QWidget* parent) {
    auto* face = new QWidget(parent);
    face->setAutoFillBackground(true);
    QPalette palette = face->palette();
    palette.setColor(QPalette::Window, Qt::black);
    face->setPalette(palette);
    auto* layout = new QVBoxLayout(face);
    layout->setContentsMargins(0, 0, 0, 0);

    auto state = std::make_unique<MediaState>();
    state->video = new QVideoWidget(face);
    state->video->setAspectRatioMode(Qt::IgnoreAspectRatio);
    layout->addWidget(state->video);
    state->player = new QMediaPlayer(face);
    state->player->setAudioOutput(new QAudioOutput(state->player));
    state->player->setVideoOutput(state->video);
    MediaState* raw = state.get();
    QObject::connect(state->video->videoSink(), &QVideoSink::videoFrameChanged, face,
                     [raw](const QVideoFrame& frame) {
                         if (frame.isValid())
                             ++raw->frames_shown;
                     });
    control.state = std::move(state);
    return face;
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
    state.player->setSource(address.empty() ? QUrl() : detail::media_url(address));
}

std::string MediaPlayer::url() const {
    return detail::media(impl_).url;
}

void MediaPlayer::play() {
    detail::media(impl_).player->play();
}

void MediaPlayer::stop() {
    detail::media(impl_).player->stop();
}

void MediaPlayer::set_stretch_to_fit(bool stretch) {
    detail::MediaState& state = detail::media(impl_);
    state.stretch = stretch;
    state.video->setAspectRatioMode(stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio);
}

bool MediaPlayer::stretch_to_fit() const {
    return detail::media(impl_).stretch;
}

bool MediaPlayer::playing() const {
    return detail::media(impl_).player->playbackState() == QMediaPlayer::PlayingState;
}

std::int64_t MediaPlayer::position_ms() const {
    return detail::media(impl_).player->position();
}

int MediaPlayer::frames_shown() const {
    return detail::media(impl_).frames_shown;
}

} // namespace rt
