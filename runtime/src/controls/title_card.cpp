/*
 * Paints a card from back to front: a gradient sky, hills, drifting notes and the title with its
 * shadow. A timer advances one frame counter and asks for a repaint, and the painting works out
 * each note's place from that counter alone. Stopping the timer freezes the notes, and starting it
 * again carries on from the same frame. Sizes follow the widget's height and width, so a resize
 * needs no stored layout.
 */
#include "title_card.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace rt::detail {
namespace {

constexpr int frame_ms = 50;
constexpr int note_count = 6;

// An eighth note: a head, a stem and a flag, at (x, y) for the head's centre.
void paint_note(QPainter& painter, double x, double y, double size, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The tilt applies to the head only; restoring the painter lets the stem and flag be drawn
    // upright in card coordinates.
    painter.save();
    painter.translate(x, y);
    painter.rotate(-20);
    painter.drawEllipse(QRectF(-size * 0.6, -size * 0.42, size * 1.2, size * 0.84));
    painter.restore();
    const double stem_x = x + size * 0.5;
    painter.fillRect(QRectF(stem_x - size * 0.09, y - size * 2.1, size * 0.18, size * 2.1), colour);
    QPainterPath flag;
    flag.moveTo(stem_x, y - size * 2.1);
    flag.cubicTo(stem_x + size * 0.9, y - size * 1.7, stem_x + size * 0.8, y - size * 1.1,
                 stem_x + size * 0.35, y - size * 0.8);
    flag.lineTo(stem_x, y - size * 1.4);
    painter.drawPath(flag);
}

} // namespace

TitleCard::TitleCard(QWidget* parent) : QWidget(parent), colour_(41, 182, 246) {
    timer_.setInterval(frame_ms);
    connect(&timer_, &QTimer::timeout, this, [this] {
        ++phase_;
        update();
    });
}

void TitleCard::set_title(const QString& title, const QColor& colour) {
    title_ = title;
    colour_ = colour;
    update();
}

// A running timer is left alone, because start() would begin its 50 ms anew and frequent calls
// could hold back the next frame.
void TitleCard::set_moving(bool moving) {
    if (moving && !timer_.isActive())
        timer_.start();
    else if (!moving)
        timer_.stop();
}

void TitleCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, colour_.lighter(165));
    sky.setColorAt(1, colour_);
    painter.fillRect(rect(), sky);

    // Soft hills along the bottom.
    QPainterPath hills;
    hills.moveTo(0, height());
    hills.lineTo(0, height() * 0.82);
    hills.cubicTo(width() * 0.3, height() * 0.7, width() * 0.6, height() * 0.95, width(),
                  height() * 0.78);
    hills.lineTo(width(), height());
    painter.fillPath(hills, colour_.darker(125));

    // Notes rising and swaying, each on its own beat.
    const double size = std::max(6.0, height() / 16.0);
    QColor note = Qt::white;
    note.setAlpha(200);
    for (int i = 0; i < note_count; ++i) {
        // The beat runs from 0 up to 1 in 160 frames, which is 8 seconds at 50 ms each, then
        // starts over at the bottom. The 37 frames between notes spread them out: at phase 0 the
        // second note has beat 37/160, about 0.23, and stands at about 0.75 of the height.
        const double beat = (phase_ + i * 37) % 160 / 160.0;
        // The notes' columns run evenly from 0.1 to 0.9 of the width, and the sine sways each by
        // up to one note size to either side.
        const double x = width() * (0.1 + 0.8 * i / (note_count - 1)) +
                         std::sin((phase_ + i * 20) / 12.0) * size;
        const double y = height() * (0.92 - 0.75 * beat);
        paint_note(painter, x, y, size, note);
    }

    // The name, large, with a soft shadow so that it reads on any colour.
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(12, height() / 7));
    QFontMetrics metrics(font);
    // A long title shrinks by 2 pixels at a time until it fits or reaches about 12 pixels, where
    // the loop ends even if it is still too wide. The 16 is the 8 pixel margin on both sides of
    // the text box below.
    while (metrics.horizontalAdvance(title_) > width() - 16 && font.pixelSize() > 12) {
        font.setPixelSize(font.pixelSize() - 2);
        metrics = QFontMetrics(font);
    }
    painter.setFont(font);
    const QRect box = rect().adjusted(8, 0, -8, 0);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawText(box.translated(2, 2), Qt::AlignCenter, title_);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, title_);
}

} // namespace rt::detail
