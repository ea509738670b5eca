#include "tab_rows.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <algorithm>

namespace rt::detail {
namespace {

// The least room beside a title in a wrapped row: the tab's border and a little air. The
// skin's own padding is wider, and would push a fourth title out of a narrow row.
constexpr int title_margin = 3;

} // namespace

TabRowsBar::TabRowsBar(QWidget* parent) : QTabBar(parent) {
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setMouseTracking(true);
}

int TabRowsBar::available_width() const {
    return parentWidget() ? parentWidget()->width() : width();
}

std::vector<QRect> TabRowsBar::rows_for(int width) const {
    const int tabs = count();
    if (tabs == 0 || width <= 0)
        return {};
    int row_height = 0;
    std::vector<int> natural(tabs);
    int total = 0;
    for (int i = 0; i < tabs; ++i) {
        row_height = std::max(row_height, QTabBar::tabSizeHint(i).height());
        natural[i] = fontMetrics().horizontalAdvance(tabText(i)) + 2 * title_margin;
        total += QTabBar::tabSizeHint(i).width();
    }
    if (total <= width)
        return {};

    // Fill each row in order, then share the row's width out among its tabs in proportion,
    // so that every row ends flush with the bar as a row of the toolkit's own would.
    std::vector<std::pair<int, int>> rows; // first tab, one past the last
    for (int first = 0; first < tabs;) {
        int end = first, used = 0;
        while (end < tabs && (end == first || used + natural[end] <= width))
            used += natural[end++];
        rows.emplace_back(first, end);
        first = end;
    }
    std::vector<QRect> faces(tabs);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto [first, end] = rows[row];
        int used = 0;
        for (int i = first; i < end; ++i)
            used += natural[i];
        int left = 0;
        for (int i = first; i < end; ++i) {
            const int right = i + 1 == end ? width : left + natural[i] * width / used;
            faces[i] = QRect(left, static_cast<int>(row) * row_height, right - left, row_height);
            left = right;
        }
    }
    return faces;
}

void TabRowsBar::relayout() {
    std::vector<QRect> faces = rows_for(available_width());
    if (faces != faces_) {
        faces_ = std::move(faces);
        updateGeometry();
        update();
    }
}

QSize TabRowsBar::sizeHint() const {
    const std::vector<QRect> faces = rows_for(available_width());
    if (faces.empty())
        return QTabBar::sizeHint();
    return QSize(available_width(), faces.back().bottom() + 1);
}

QSize TabRowsBar::minimumSizeHint() const {
    return rows_for(available_width()).empty() ? QTabBar::minimumSizeHint() : sizeHint();
}

QRect TabRowsBar::face_of(int index) const {
    if (faces_.empty())
        return tabRect(index);
    return index >= 0 && index < static_cast<int>(faces_.size()) ? faces_[index] : QRect();
}

int TabRowsBar::row_count() const {
    if (faces_.empty())
        return count() > 0 ? 1 : 0;
    return faces_.back().top() / faces_.back().height() + 1;
}

int TabRowsBar::tab_at(QPoint point) const {
    for (int i = 0; i < static_cast<int>(faces_.size()); ++i)
        if (faces_[i].contains(point))
            return i;
    return -1;
}

void TabRowsBar::paintEvent(QPaintEvent* event) {
    if (faces_.empty())
        return QTabBar::paintEvent(event);
    QStylePainter painter(this);
    auto draw = [&](int i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        option.rect = faces_[i];
        option.text = tabText(i); // whole: the row was made to hold it
        if (i == hovered_)
            option.state |= QStyle::State_MouseOver;
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        // The title centred on its own tab: the style's label would keep the skin's padding,
        // which a narrow row does not have room for.
        painter.drawItemText(faces_[i], Qt::AlignCenter | Qt::TextShowMnemonic, option.palette,
                             isTabEnabled(i), option.text, QPalette::WindowText);
    };
    // The chosen tab last, so that its face stands over its neighbours' edges.
    for (int i = 0; i < count(); ++i)
        if (i != currentIndex())
            draw(i);
    if (currentIndex() >= 0)
        draw(currentIndex());
}

void TabRowsBar::mousePressEvent(QMouseEvent* event) {
    if (faces_.empty())
        return QTabBar::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return event->ignore();
    const int tab = tab_at(event->position().toPoint());
    if (tab >= 0 && isTabEnabled(tab))
        setCurrentIndex(tab);
    event->accept();
}

void TabRowsBar::mouseMoveEvent(QMouseEvent* event) {
    if (faces_.empty())
        return QTabBar::mouseMoveEvent(event);
    const int tab = tab_at(event->position().toPoint());
    if (tab != hovered_) {
        hovered_ = tab;
        update();
    }
    event->accept();
}

void TabRowsBar::mouseReleaseEvent(QMouseEvent* event) {
    if (faces_.empty())
        return QTabBar::mouseReleaseEvent(event);
    event->accept();
}

void TabRowsBar::leaveEvent(QEvent* event) {
    hovered_ = -1;
    update();
    QTabBar::leaveEvent(event);
}

void TabRowsBar::resizeEvent(QResizeEvent* event) {
    QTabBar::resizeEvent(event);
    relayout();
}

void TabRowsBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    relayout();
}

} // namespace rt::detail
