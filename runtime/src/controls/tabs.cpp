// The tab control. Controls placed on a page stand on the tab control itself and show only
// while their page is current.
#include "runtime/controls/tabs.h"
#include "control_kind.h"
#include "runtime/tab_testing.h"
#include "tab_rows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabWidget>

namespace rt {
namespace detail {
namespace {

// A tab control whose titles stand in rows when they do not fit in one.
class RowsTabWidget : public QTabWidget {
  public:
    explicit RowsTabWidget(QWidget* parent) : QTabWidget(parent) {
        setTabBar(new TabRowsBar(this));
    }
};

QWidget* create_tab_control(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* tabs = new RowsTabWidget(parent);
    for (const std::string& title : spec.items)
        tabs->addTab(new QWidget(tabs), to_qstring(title));
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [&control, tabs](int) {
        for (auto& [name, other] : control.window->controls)
            if (other->tab_control == tabs)
                other->apply_visibility();
    });
    return tabs;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::TabControl, create_tab_control},
};

} // namespace

std::span<const ControlKindOps> tab_kinds() {
    return kinds;
}

} // namespace detail

int TabControl::page_count() const {
    return detail::widget_as<QTabWidget>(impl_)->count();
}
std::string TabControl::page_title(int page) const {
    return detail::to_gbk(detail::widget_as<QTabWidget>(impl_)->tabText(page));
}
int TabControl::current_page() const {
    return detail::widget_as<QTabWidget>(impl_)->currentIndex();
}
void TabControl::set_current_page(int page) {
    detail::widget_as<QTabWidget>(impl_)->setCurrentIndex(page);
}

} // namespace rt

namespace rt::testing {
namespace {
detail::TabRowsBar* rows_bar(const TabControl& tabs) {
    return static_cast<detail::TabRowsBar*>(detail::widget_as<QTabWidget>(tabs.impl())->tabBar());
}
} // namespace

TabFace tab_face(TabControl tabs, int page) {
    detail::TabRowsBar* bar = rows_bar(tabs);
    const QRect face = bar->face_of(page);
    const QPoint corner = bar->mapTo(bar->parentWidget(), face.topLeft());
    return {corner.x(), corner.y(), face.width(), face.height(),
            bar->fontMetrics().horizontalAdvance(bar->tabText(page))};
}

void press_tab(TabControl tabs, int page) {
    detail::TabRowsBar* bar = rows_bar(tabs);
    const QPointF where = bar->face_of(page).center();
    QMouseEvent press(QEvent::MouseButtonPress, where, bar->mapToGlobal(where), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, where, bar->mapToGlobal(where), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

} // namespace rt::testing
