// The look the cards over the stage share (the notice, the notice that points at a control and
// the countdown): cream inside a blue rim, with bold dark-blue words, so that a child sees them
// as one family.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace rt::detail {

// Where the notice stands over the stage: centred, this far below its top, this tall. The
// countdown keeps below it, so that the two never stand over each other's words.
constexpr int notice_top_margin = 24;
constexpr int notice_height = 84;
// The notice's window carries this name, for tests that look for it among the windows.
constexpr const char* notice_object_name = "lanmei-notice";

inline QFont card_font() {
    QFont font;
    font.setPixelSize(22);
    font.setBold(true);
    return font;
}

// Draws the card's outline and leaves the painter ready for its words.
inline void paint_card(QPainter& painter, const QPainterPath& outline, qreal rim) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x4a, 0x5f, 0xc1), rim));
    painter.setBrush(QColor(0xff, 0xf8, 0xe1));
    painter.drawPath(outline);
    painter.setFont(card_font());
    painter.setPen(QColor(0x2b, 0x3a, 0x8c));
}

inline QPainterPath rounded_card(const QRectF& card, qreal radius) {
    QPainterPath outline;
    outline.addRoundedRect(card, radius, radius);
    return outline;
}

} // namespace rt::detail
