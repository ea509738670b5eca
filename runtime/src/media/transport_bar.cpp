#include "transport_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>

namespace rt::detail {
namespace {

constexpr int bar_height = 40;

QString clock_text(qint64 ms) {
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QString("%1:%2")
        .arg(seconds / 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

// The skin styles the bar's parts as it styles the program's own buttons and sliders.
QPushButton* bar_button(QWidget* parent, const QString& symbol) {
    auto* button = new QPushButton(symbol, parent);
    button->setProperty("lanmeiKind", "button");
    button->setFixedSize(44, 32);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setPixelSize(16);
    button->setFont(font);
    return button;
}

} // namespace

TransportBar::TransportBar(QWidget* parent, QMediaPlayer* player)
    : QWidget(parent), player_(player) {
    setFixedHeight(bar_height);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(38, 50, 56));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);

    play_pause_ = bar_button(this, QString::fromUtf8("▶"));
    stop_ = bar_button(this, QString::fromUtf8("■"));
    position_ = new QSlider(Qt::Horizontal, this);
    position_->setProperty("lanmeiKind", "slider");
    position_->setFocusPolicy(Qt::NoFocus);
    time_ = new QLabel(clock_text(0) + " / " + clock_text(0), this);
    time_->setPalette(palette);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 6, 4);
    layout->setSpacing(6);
    layout->addWidget(play_pause_);
    layout->addWidget(stop_);
    layout->addWidget(position_, 1);
    layout->addWidget(time_);

    connect(play_pause_, &QPushButton::clicked, this, [this] { press_play_pause(); });
    connect(stop_, &QPushButton::clicked, this, [this] { press_stop(); });
    connect(position_, &QSlider::sliderMoved, this, [this](int seconds) { move_to(seconds); });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { show_state(); });
    connect(player_, &QMediaPlayer::positionChanged, this,
            [this](qint64 position) { show_position(position); });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        position_->setRange(0, static_cast<int>(duration / 1000));
        show_position(player_->position());
    });
}

void TransportBar::show_state() {
    play_pause_->setText(QString::fromUtf8(shows_pause() ? "❚❚" : "▶"));
    if (player_->playbackState() == QMediaPlayer::StoppedState)
        show_position(0);
}

void TransportBar::show_position(qint64 position_ms) {
    if (!position_->isSliderDown())
        position_->setValue(static_cast<int>(position_ms / 1000));
    time_->setText(clock_text(position_ms) + " / " + clock_text(player_->duration()));
}

QString TransportBar::time_text() const {
    return time_->text();
}

bool TransportBar::shows_pause() const {
    return !failed_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

void TransportBar::set_failed(bool failed) {
    failed_ = failed;
    for (QWidget* part : {static_cast<QWidget*>(play_pause_), static_cast<QWidget*>(stop_),
                          static_cast<QWidget*>(position_)})
        part->setEnabled(!failed);
    show_state();
}

void TransportBar::press_play_pause() {
    if (failed_)
        return; // nothing to play until a new entry
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        player_->pause();
    else if (on_play_pressed)
        on_play_pressed();
}

void TransportBar::press_stop() {
    if (!failed_)
        player_->stop();
}

void TransportBar::move_to(int seconds) {
    if (!failed_)
        player_->setPosition(static_cast<qint64>(seconds) * 1000);
}

} // namespace rt::detail
