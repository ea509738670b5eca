// The media player's stage: audio and video through Qt Multimedia, the title card and the bar.
#include "media_stage.h"

#include "../controls/title_card.h"
#include "transport_bar.h"

#include <QAudioOutput>
#include <QLayout>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <algorithm>

namespace rt::detail {
namespace {

// Everything is owned by the face: the stage is its child, the player, the video, the card and
// the bar are children of the face as well. The stage is made first, so it goes first, and no
// signal of the player reaches it after.
class QtMediaStage : public QObject, public MediaStage {
  public:
    QtMediaStage(QWidget* face, bool stretch, MediaStageEvents events)
        : QObject(face), events_(std::move(events)) {
        video_ = new QVideoWidget(face);
        video_->setAspectRatioMode(stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio);
        face->layout()->addWidget(video_);
        video_->show();
        player_ = new QMediaPlayer(face);
        player_->setAudioOutput(new QAudioOutput(player_));
        player_->setVideoOutput(video_);
        card_ = new TitleCard(face);
        card_->hide();
        face->layout()->addWidget(card_);
        // The bar along the bottom, inside the player's area.
        bar_ = new TransportBar(face, player_);
        face->layout()->addWidget(bar_);
        face->layout()->setSpacing(0);
        bar_->on_play_pressed = [this] { events_.play_pressed(); };
        connect(video_->videoSink(), &QVideoSink::videoFrameChanged, this,
                [this](const QVideoFrame& frame) {
                    if (frame.isValid())
                        ++frames_shown_;
                });
        connect(player_, &QMediaPlayer::hasVideoChanged, this, [this] { update_card(); });
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this] { update_card(); });
        connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] {
            update_card();
            events_.playback_changed();
        });
        // A missing file, an address that answers with an error, or bytes no decoder takes.
        connect(player_, &QMediaPlayer::errorOccurred, this, [this] {
            if (!player_->source().isEmpty())
                events_.failed();
        });
        connect(player_, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::InvalidMedia)
                        events_.failed();
                });
    }

    void set_source(const QUrl& source) override {
        frames_shown_ = 0;
        failed_ = false;
        bar_->set_failed(false);
        player_->setSource(source);
        update_card();
    }
    void play() override { player_->play(); }
    void stop() override { player_->stop(); }

    void fail(const std::function<void()>& say) override {
        failed_ = true;
        bar_->set_failed(true);
        say();
        player_->stop();
        update_card();
    }

    void set_stretch_to_fit(bool stretch) override {
        video_->setAspectRatioMode(stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio);
    }

    void set_title_card(const QString& title, const QColor& colour) override {
        title_ = title;
        card_colour_ = colour;
        update_card();
    }

    bool playing() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
    bool paused() const override { return player_->playbackState() == QMediaPlayer::PausedState; }
    bool ended() const override { return player_->mediaStatus() == QMediaPlayer::EndOfMedia; }
    std::int64_t position_ms() const override { return player_->position(); }
    std::int64_t duration_ms() const override { return std::max<qint64>(player_->duration(), 0); }
    int frames_shown() const override { return frames_shown_; }
    bool title_card_shown() const override { return !card_->isHidden(); }
    bool title_card_moving() const override { return card_->moving(); }

    void press_play_pause() override { bar_->press_play_pause(); }
    void press_stop() override { bar_->press_stop(); }
    void move_to_second(int second) override { bar_->move_to(second); }
    QString transport_time_text() const override { return bar_->time_text(); }
    bool transport_shows_pause() const override { return bar_->shows_pause(); }

  private:
    // The card stands in the video's place while a title is set and the media shows no
    // picture, and once a video has played to its end: its last frame would look like a
    // picture stuck.
    void update_card() {
        const bool has_ended = ended();
        const bool card = !title_.isEmpty() && (!player_->hasVideo() || has_ended);
        card_->set_title(title_, card_colour_);
        card_->setVisible(card);
        video_->setVisible(!card && !has_ended);
        card_->set_moving(card && !failed_ && playing());
    }

    MediaStageEvents events_;
    QMediaPlayer* player_ = nullptr;
    QVideoWidget* video_ = nullptr;
    TitleCard* card_ = nullptr;
    TransportBar* bar_ = nullptr;
    QString title_;
    QColor card_colour_;
    bool failed_ = false;
    int frames_shown_ = 0;
};

} // namespace

MediaStage* create_media_stage(QWidget* face, bool stretch_to_fit, MediaStageEvents events) {
    return new QtMediaStage(face, stretch_to_fit, std::move(events));
}

} // namespace rt::detail
