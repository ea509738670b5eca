// The HTML view.
#include "runtime/controls/html_view.h"
#include "control_kind.h"
#include "html_view_host.h"

#include "../web/readable_paths.h"
#include "../web/web_engine.h"

#include <QColor>
#include <QTimer>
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
    if (view_) {
        web_engine()->load(view_, address_, readable_);
        let_view_go_if_put_away();
    } else {
        start_engine_if_due();
    }
}

void HtmlViewHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start_engine_if_due();
}

void HtmlViewHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    let_view_go_if_put_away();
}

// A hidden view with nothing to show holds a renderer process for nothing (the FLV page's, with
// the Flash runtime in it, about 80 MB). The play routine empties and hides the views before
// every entry and gives the next page in the same turn, so the view goes only when the turn
// ends with it still hidden and empty; the next address starts it anew.
void HtmlViewHost::let_view_go_if_put_away() {
    if (!view_ || !address_.isEmpty())
        return;
    QTimer::singleShot(0, this, [this] {
        if (!view_ || !address_.isEmpty() || isVisible())
            return;
        delete view_; // its page, and with it what the view was granted
        view_ = nullptr;
    });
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
