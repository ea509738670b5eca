// Widgets of our own that the control kinds need beyond Qt's stock ones.
#pragma once

#include "runtime/layout.h"

#include <QByteArray>
#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAudioSink;
class QBuffer;
class QWebEngineView;

namespace rt::detail {

// An edit box with up and down arrows. It keeps exactly the text it is given (a hand-edited
// settings file may hold anything); typing is limited to whole numbers within the range, and
// the arrows step within it.
class UpDownBox : public QWidget {
  public:
    UpDownBox(int minimum, int maximum, QWidget* parent);
    QLineEdit* line_edit() const { return edit_; }
    // The arrows stand to the right of the box, outside its stated width.
    static constexpr int arrows_width = 12;
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void step(int steps);

  private:
    QLineEdit* edit_;
    int minimum_;
    int maximum_;
};

// Hosts the browser engine, which starts only when the view is first shown with an address.
class HtmlViewHost : public QWidget {
  public:
    explicit HtmlViewHost(QWidget* parent);
    void navigate(const QString& address);
    const QString& address() const { return address_; }
    bool engine_started() const { return view_ != nullptr; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void start_engine_if_due();
    QString address_;
    QWebEngineView* view_ = nullptr;
};

// A button that shows a colour and lets the user pick another.
class ColourSwatch : public QPushButton {
  public:
    explicit ColourSwatch(QWidget* parent);
    Colour colour() const { return colour_; }
    void set_colour(Colour colour);
    std::function<void()> on_changed;

  private:
    Colour colour_;
};

// Plays a RIFF/WAVE file (PCM) held in memory. Silent where no audio output exists.
class WavePlayer {
  public:
    explicit WavePlayer(std::vector<std::uint8_t> wave);
    ~WavePlayer();
    void play();

  private:
    std::vector<std::uint8_t> wave_;
    QByteArray pcm_;
    int sample_rate_ = 0;
    int channels_ = 0;
    int bits_ = 0;
    bool parsed_ = false;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QAudioSink> sink_;
};

} // namespace rt::detail
