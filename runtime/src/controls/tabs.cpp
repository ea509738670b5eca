// The tab control. Controls placed on a page stand on the tab control itself and show only
// while their page is current.
#include "runtime/controls/tabs.h"
#include "control_kind.h"

#include <QTabWidget>

namespace rt {
namespace detail {
namespace {

QWidget* create_tab_control(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* tabs = new QTabWidget(parent);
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
