// The HTML view.
#include "runtime/controls/html_view.h"
#include "control_kind.h"
#include "html_view_host.h"

#include "../web/readable_paths.h"
#include "../web/web_engine.h"

#include <QColor>
#include <QVBoxLayout>

namespace rt {
namespace detail {

HtmlViewHost::HtmlViewHost(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void HtmlViewHost::navigate(const QString& address, const QStringList& readable,
                            const QString& shown_as) {
    address_ = address;
    readable_ = readable;
    shown_as_ = shown_as;
    // An empty address unloads the page (and stops what it played).
    if (view_)
        web_engine()->load(view_, address_, readable_);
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
    view_ = engine->create_view(this, Qt::white);
    engine->load(view_, address_, readable_);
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

void HtmlView::navigate(std::string_view address, const std::vector<std::string>& readable) {
    QString loaded;
    switch (address_kind(address)) {
    case AddressKind::web:
        loaded = detail::to_qstring(address);
        break;
    case AddressKind::program_file:
        loaded = QString::fromStdString(native_path(address));
        break;
    default:
        // Another scheme, or a path elsewhere: a blank page, though the view still names it.
        if (!address.empty())
            loaded = "about:blank";
    }
    detail::widget_as<detail::HtmlViewHost>(impl_)->navigate(
        loaded, detail::native_readable(readable), detail::to_qstring(address));
}
std::string HtmlView::address() const {
    return detail::to_gbk(detail::widget_as<detail::HtmlViewHost>(impl_)->address());
}
bool HtmlView::engine_started() const {
    return detail::widget_as<detail::HtmlViewHost>(impl_)->engine_started();
}

} // namespace rt
