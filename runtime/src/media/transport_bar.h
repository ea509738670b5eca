// The media player's own controls along its bottom edge: play/pause, stop, where it is, and
// how long it runs. Play after a pause is the program's to allow, so the play button only asks.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;

namespace rt::detail {

class TransportBar : public QWidget {
  public:
    TransportBar(QWidget* parent, QMediaPlayer* player);
    // Called when the child presses play while the media is paused or stopped.
    std::function<void()> on_play_pressed;

    // A media that failed cannot be played, wound or stopped: the bar's parts are disabled
    // and play shows as play until a new address clears it.
    void set_failed(bool failed);

    // For tests: what the bar shows.
    QString time_text() const;
    bool shows_pause() const;
    void press_play_pause();
    void press_stop();
    void move_to(int seconds);

  private:
    void show_state();
    void show_position(qint64 position_ms);

    QMediaPlayer* player_;
    bool failed_ = false;
    QPushButton* play_pause_;
    QPushButton* stop_;
    QSlider* position_;
    QLabel* time_;
};

} // namespace rt::detail
