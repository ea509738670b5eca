#include "runtime/pointing_notice.h"

#include "card_look.h"
#include "qt_text.h"
#include "window_impl.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace rt {
namespace detail {
namespace {

constexpr int card_height = 36;
constexpr int card_padding = 14;
constexpr int arrow_gap = 4; // between the arrow's point and the target
constexpr int font_pixels = 16;

QFont notice_font() {
    QFont font;
    font.setPixelSize(font_pixels);
    font.setBold(true);
    return font;
}

class PointingCard : public QWidget {
  public:
    PointingCard()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The window may move, or not be shown yet, and a player window shown later may stand
        // over the card: it follows until withdrawn.
        follow_.setInterval(300);
        QObject::connect(&follow_, &QTimer::timeout, this, [this] { place(); });
    }
    void present(QWidget* area, QWidget* target, const QString& text) {
        area_ = area;
        target_ = target;
        text_ = text;
        follow_.start();
        place();
    }
    void follow_now() { place(); }
    void withdraw() {
        follow_.stop();
        hide();
    }
    bool wanted() const { return follow_.isActive(); }
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_card(painter, shape(), 3);
        painter.setFont(notice_font()); // smaller: it stands beside the buttons, not the stage
        painter.drawText(QRectF(0, 0, card_width_, card_height), Qt::AlignCenter, text_);
    }

  private:
    // The card, and an arrow from its right edge to the target.
    QPainterPath shape() const {
        QPainterPath path;
        path.addRoundedRect(QRectF(1.5, 1.5, card_width_ - 3, card_height - 3), 12, 12);
        if (width() > card_width_) {
            const qreal middle = card_height / 2.0;
            const qreal tip = width() - 1.5;
            QPainterPath arrow;
            arrow.moveTo(card_width_ - 2, middle - 5);
            arrow.lineTo(tip - 12, middle - 5);
            arrow.lineTo(tip - 12, middle - 11);
            arrow.lineTo(tip, middle);
            arrow.lineTo(tip - 12, middle + 11);
            arrow.lineTo(tip - 12, middle + 5);
            arrow.lineTo(card_width_ - 2, middle + 5);
            arrow.closeSubpath();
            path = path.united(arrow);
        }
        return path;
    }
    void place() {
        if (!area_ || !target_ || !area_->window()->isVisible() || area_->window()->isMinimized()) {
            hide();
            return;
        }
        const QRect over(area_->mapToGlobal(QPoint(0, 0)), area_->size());
        const QRect to(target_->mapToGlobal(QPoint(0, 0)), target_->size());
        card_width_ = QFontMetrics(notice_font()).horizontalAdvance(text_) + 2 * card_padding;
        const int left = std::max(over.left() + 8, over.right() - 8 - card_width_);
        const int top = std::clamp(to.center().y() - card_height / 2, over.top() + 4,
                                   over.bottom() - card_height);
        // The arrow runs on to the target when it stands to the right, as the toolbar does.
        const int right = std::max(left + card_width_, to.left() - arrow_gap);
        const QRect placed(left, top, right - left, card_height);
        // The word belongs on the area: where a panel stands over it (the text panel's buttons
        // are where the word would be), it steps aside until the area shows again.
        if (covered(QPoint(left + card_width_ / 2, top + card_height / 2))) {
            hide();
            return;
        }
        if (placed != geometry()) {
            setGeometry(placed);
            setMask(QRegion(shape().toFillPolygon().toPolygon()));
            update();
        }
        show();
        raise();
    }

    bool covered(QPoint global) const {
        QWidget* window = area_->window();
        QWidget* on_top = window->childAt(window->mapFromGlobal(global));
        return !area_->isVisible() || (on_top && on_top != area_ && !area_->isAncestorOf(on_top));
    }

    QPointer<QWidget> area_;
    QPointer<QWidget> target_;
    QString text_;
    int card_width_ = 0;
    QTimer follow_;
};

PointingCard* card(bool make) {
    static PointingCard* made = nullptr;
    if (!made && make)
        made = new PointingCard;
    return made;
}

} // namespace
} // namespace detail

void show_pointing_notice(Control area, Control target, std::string_view text) {
    QWidget* area_widget =
        area.impl() ? (area.impl()->ensure_made(), area.impl()->widget) : nullptr;
    QWidget* target_widget =
        target.impl() ? (target.impl()->ensure_made(), target.impl()->widget) : nullptr;
    if (!area_widget || !target_widget)
        return;
    detail::card(true)->present(area_widget, target_widget, detail::to_qstring(text));
}

void hide_pointing_notice() {
    if (detail::PointingCard* shown = detail::card(false))
        shown->withdraw();
}

bool pointing_notice_shown() {
    // Wanted counts: a window not shown yet, or minimized, shows it again when it comes back.
    detail::PointingCard* shown = detail::card(false);
    return shown && shown->wanted();
}

namespace testing {
bool pointing_notice_on_screen() {
    detail::PointingCard* shown = detail::card(false);
    if (!shown || !shown->wanted())
        return false;
    shown->follow_now();
    return shown->isVisible();
}
} // namespace testing

std::string pointing_notice_text() {
    return pointing_notice_shown() ? detail::to_gbk(detail::card(false)->text()) : std::string();
}

} // namespace rt
