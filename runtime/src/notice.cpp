#include "runtime/notice.h"

#include "card_look.h"
#include "qt_text.h"
#include "window_impl.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace rt {
namespace detail {
namespace {

class NoticeCard : public QWidget {
  public:
    NoticeCard()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(notice_object_name);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
        // A player window shown after the card (the FLV window) would stand over it, and not
        // every desktop keeps a window on top: the card raises itself while it shows.
        keep_on_top_.setInterval(300);
        QObject::connect(&keep_on_top_, &QTimer::timeout, this, [this] { raise(); });
    }
    void present(const QString& text, const QRect& over, int seconds) {
        text_ = text;
        const int width = std::min(over.width() - 40, 440);
        const int height = notice_height;
        setGeometry(over.center().x() - width / 2, over.top() + notice_top_margin, width, height);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, width, height), 22, 22);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
        show();
        raise();
        update();
        if (seconds > 0)
            timer_.start(seconds * 1000);
        else
            timer_.stop();
    }
    const QString& text() const { return text_; }

  protected:
    void showEvent(QShowEvent*) override { keep_on_top_.start(); }
    void hideEvent(QHideEvent*) override { keep_on_top_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -2);
        paint_card(painter, rounded_card(card, 20), 4);
        painter.drawText(card.adjusted(16, 8, -16, -8), Qt::AlignCenter | Qt::TextWordWrap, text_);
    }

  private:
    QString text_;
    QTimer timer_;
    QTimer keep_on_top_;
};

// Null until the first call with true.
NoticeCard* card(bool make) {
    static NoticeCard* made = nullptr;
    if (!made && make)
        made = new NoticeCard;
    return made;
}

} // namespace
} // namespace detail

void show_notice(Control area, std::string_view text, int seconds) {
    QWidget* widget = area.impl() ? (area.impl()->ensure_made(), area.impl()->widget) : nullptr;
    if (!widget)
        return;
    const QRect over(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    detail::card(true)->present(detail::to_qstring(text), over, seconds);
}

void hide_notice() {
    if (detail::NoticeCard* shown = detail::card(false))
        shown->hide();
}

bool notice_shown() {
    detail::NoticeCard* shown = detail::card(false);
    return shown && shown->isVisible();
}

std::string notice_text() {
    return notice_shown() ? detail::to_gbk(detail::card(false)->text()) : std::string();
}

} // namespace rt
