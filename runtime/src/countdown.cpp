#include "runtime/countdown.h"

#include "card_look.h"
#include "window_impl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace rt {
namespace detail {
namespace {

// Only the seconds are padded: 125 gives 2:05.
QString minutes_and_seconds(long long seconds) {
    return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

class CountdownBadge : public QWidget {
  public:
    CountdownBadge()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Half a second, so that the shown second turns over within that of the real one.
        tick_.setInterval(500);
        QObject::connect(&tick_, &QTimer::timeout, this, [this] {
            if (seconds_left() <= 0)
                hide();
            else
                update();
        });
    }
    void present(long long seconds_left, const QRect& over) {
        set_at_ms_ = seconds_left * 1000;
        since_set_.start();
        constexpr int width = 96;
        constexpr int height = 40;
        // Below the notice (and so below the row of buttons a panel over the stage starts
        // with, the text panel's 播放, 暂停 and 停止), and clear of a scroll bar at its right.
        setGeometry(over.right() - width - 28, over.top() + notice_top_margin + notice_height + 8,
                    width, height);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, width, height), 14, 14);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
        show();
        raise();
        update();
    }
    long long seconds_left() const {
        const long long left_ms = set_at_ms_ - since_set_.elapsed();
        return left_ms <= 0 ? 0 : (left_ms + 999) / 1000;
    }

  protected:
    // Ticking is tied to visibility, so a hidden badge does no work however it came to be hidden.
    void showEvent(QShowEvent*) override { tick_.start(); }
    void hideEvent(QHideEvent*) override { tick_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF badge = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        paint_card(painter, rounded_card(badge, 12), 3);
        painter.drawText(badge, Qt::AlignCenter, minutes_and_seconds(seconds_left()));
        // A player window shown after the badge (the FLV window) would stand over it.
        raise();
    }

  private:
    long long set_at_ms_ = 0;
    QElapsedTimer since_set_;
    QTimer tick_;
};

// Made on first demand and then kept. Callers that only ask or hide pass false, so they never
// create a window and must expect null.
CountdownBadge* badge(bool make) {
    static CountdownBadge* made = nullptr;
    if (!made && make)
        made = new CountdownBadge;
    return made;
}

} // namespace
} // namespace detail

void show_countdown(Control area, long long seconds_left) {
    QWidget* widget = area.impl() ? (area.impl()->ensure_made(), area.impl()->widget) : nullptr;
    if (!widget || seconds_left <= 0) {
        hide_countdown();
        return;
    }
    const QRect over(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    detail::badge(true)->present(seconds_left, over);
}

void hide_countdown() {
    if (detail::CountdownBadge* shown = detail::badge(false))
        shown->hide();
}

bool countdown_shown() {
    detail::CountdownBadge* shown = detail::badge(false);
    return shown && shown->isVisible();
}

// Empty while no badge is visible; the check also ensures that badge(false) is not null below.
std::string countdown_text() {
    if (!countdown_shown())
        return {};
    return detail::minutes_and_seconds(detail::badge(false)->seconds_left()).toStdString();
}

namespace testing {
bool countdown_covers(Control control) {
    QWidget* widget = control.impl() ? control.impl()->widget : nullptr;
    if (!widget || !countdown_shown())
        return false;
    const QRect face(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return detail::badge(false)->geometry().intersects(face);
}
bool countdown_covers_notice() {
    if (!countdown_shown())
        return false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != detail::badge(false) && window->isVisible() &&
            window->objectName() == detail::notice_object_name &&
            window->geometry().intersects(detail::badge(false)->geometry()))
            return true;
    return false;
}
} // namespace testing

} // namespace rt
