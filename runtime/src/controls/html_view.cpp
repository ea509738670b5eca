// The HTML view.
#include "runtime/controls/html_view.h"
#include "control_kind.h"
#include "html_view_host.h"

#include "../web/web_engine.h"

#include <QVBoxLayout>

namespace rt {
namespace detail {

HtmlViewHost::HtmlViewHost(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void HtmlViewHost::navigate(const QString& address) {
    address_ = address;
    // An empty address unloads the page (and stops what it played).
    if (view_)
        web_engine()->load(view_, address_);
    else
        start_engine_if_due();
}

void HtmlViewHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start_engine_if_due();
}

void HtmlViewHost::start_engine_if_due() {
    if (view_ || address_.isEmpty() || !isVisible())
        return;
    const WebEngine* engine = web_engine();
    if (!engine)
        return; // without the engine the view stays empty
    view_ = engine->create_view(this);
    engine->load(view_, address_);
}
namespace {

QWidget* create_html_view(ControlImpl&, const ControlSpec&, QWidget* parent) {
    return new HtmlViewHost(parent);
}

std::string html_address(const ControlImpl& control) {
    return to_gbk(widget_as<HtmlViewHost>(&control)->address());
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::HtmlView, create_html_view, html_address},
};

} // namespace

std::span<const ControlKindOps> html_view_kinds() {
    return kinds;
}

} // namespace detail

void HtmlView::navigate(std::string_view address) {
    detail::widget_as<detail::HtmlViewHost>(impl_)->navigate(detail::to_qstring(address));
}
std::string HtmlView::address() const {
    return detail::to_gbk(detail::widget_as<detail::HtmlViewHost>(impl_)->address());
}
bool HtmlView::engine_started() const {
    return detail::widget_as<detail::HtmlViewHost>(impl_)->engine_started();
}

} // namespace rt
