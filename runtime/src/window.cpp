#include "runtime/window.h"

#include "controls/control_kind.h"
#include "qt_text.h"
#include "style_rules.h"
#include "window_impl.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <cstdio>
#include <cstdlib>

namespace rt {
namespace detail {

void TopLevelWidget::closeEvent(QCloseEvent* event) {
    // The handler runs before the base class handles the closing, so it can still read the window
    // and its controls.
    impl_->fire(WindowEvent::Destroying);
    QWidget::closeEvent(event);
}

void TopLevelWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    impl_->fire(WindowEvent::Moved);
}

void TopLevelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    impl_->fire(WindowEvent::Resized);
}

namespace {

// Applies the settings that kinds with a widget share. control.widget and control.hidden_flag must
// be set beforehand, because the closing apply_visibility call reads both.
void apply_common(ControlImpl& control, QWidget* widget, const ControlSpec& spec,
                  bool takes_named_skin_rules) {
    // extra_width covers parts that stand outside the stated width: with an extra of 12, a stated
    // width of 60 gives a widget 72 wide.
    widget->setGeometry(spec.left, spec.top, spec.width + control.ops->extra_width, spec.height);
    mark_for_styling(widget, spec, takes_named_skin_rules);
    if (spec.has_foreground) {
        QPalette palette = widget->palette();
        // Widgets differ in the palette role they draw their text with, labels using WindowText
        // and edit boxes Text, so both get the colour.
        palette.setColor(QPalette::WindowText, qt_colour(spec.foreground));
        palette.setColor(QPalette::Text, qt_colour(spec.foreground));
        widget->setPalette(palette);
    }
    if (!spec.font_face.empty() || spec.font_points > 0) {
        QFont font = widget->font();
        // The second family supplies the glyphs that the named face lacks, or stands in when that
        // face is not installed.
        if (!spec.font_face.empty())
            font.setFamilies({to_qstring(spec.font_face), "Noto Sans CJK SC"});
        if (spec.font_points > 0)
            font.setPointSize(spec.font_points);
        widget->setFont(font);
    }
    control.apply_visibility();
}

// Names are held in GBK and are converted to UTF-8 for the message. Since this never returns,
// callers may use the checked iterator or pointer straight after it.
[[noreturn]] void layout_error(const std::string& window, const std::string& control,
                               const char* what) {
    std::fprintf(stderr, "runtime: window %s, control %s: %s\n", gbk_to_utf8(window).c_str(),
                 gbk_to_utf8(control).c_str(), what);
    std::abort();
}

} // namespace

void make_control(ControlImpl& control, const ControlSpec& spec) {
    WindowImpl& window = *control.window;
    QWidget* parent = window.widget;
    if (!spec.parent.empty()) {
        parent = window.controls.find(spec.parent)->second->widget;
        if (!parent)
            layout_error(window.name, spec.name, "parent is not defined before it");
        if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
            if (spec.page < 0 || spec.page >= tabs->count())
                layout_error(window.name, spec.name, "no such tab page");
            control.tab_control = tabs;
            control.tab_page = spec.page;
        }
    }
    if (QWidget* widget = control.ops->create(control, spec, parent)) {
        control.widget = widget;
        apply_common(control, widget, spec, window.takes_named_skin_rules);
    }
}

void make_panel(ControlImpl& panel) {
    WindowImpl& window = *panel.window;
    auto next_made = window.layout_order.end();
    for (auto at = window.layout_order.begin(); at != window.layout_order.end(); ++at) {
        ControlImpl& control = **at;
        if (control.panel != &panel || !control.unmade_spec)
            continue;
        // Taken first: whatever the making asks of the control finds it made.
        const std::unique_ptr<ControlSpec> spec = std::move(control.unmade_spec);
        make_control(control, *spec);
        // Under a style sheet a new widget no longer takes its parent's font by itself; made
        // with the window before the skin, it did. A font its layout row gives it stays.
        QWidget* widget = control.widget;
        if (widget && widget->parentWidget() && widget->parentWidget()->font().resolveMask() &&
            spec->font_face.empty() && spec->font_points <= 0)
            widget->setFont(widget->parentWidget()->font());
        if (&control == &panel)
            next_made = at + 1;
    }
    // Later rows stand above earlier ones: the panel goes under the first later control that
    // stands on the window itself.
    for (auto at = next_made; panel.widget && at < window.layout_order.end(); ++at) {
        QWidget* later = (*at)->widget;
        if (later && later->parentWidget() == window.widget) {
            panel.widget->stackUnder(later);
            break;
        }
    }
}

} // namespace detail

using detail::ControlImpl;
using detail::to_qstring;

Window::Window(const WindowSpec& spec, Window* owner)
    : impl_(std::make_unique<detail::WindowImpl>()) {
    impl_->name = spec.name;
    impl_->takes_named_skin_rules = spec.takes_named_skin_rules;
    impl_->design_width = spec.width;
    impl_->design_height = spec.height;
    Qt::WindowFlags flags = owner ? Qt::Tool : Qt::Window;
    if (!spec.has_border)
        flags |= Qt::FramelessWindowHint;
    QWidget* owner_widget = owner ? owner->impl()->widget : nullptr;
    impl_->widget = new detail::TopLevelWidget(impl_.get(), owner_widget, flags);
    QWidget* top = impl_->widget;
    detail::mark_window_for_styling(top);
    top->setWindowTitle(to_qstring(spec.caption));
    top->resize(spec.width, spec.height);
    if (spec.left >= 0 && spec.top >= 0)
        top->move(spec.left, spec.top);
    if (spec.icon_size > 0 &&
        spec.icon_rgba.size() == static_cast<size_t>(spec.icon_size * spec.icon_size * 4)) {
        QImage image(spec.icon_rgba.data(), spec.icon_size, spec.icon_size, spec.icon_size * 4,
                     QImage::Format_RGBA8888);
        top->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
    }

    for (const ControlSpec& control_spec : spec.controls) {
        auto control = std::make_unique<ControlImpl>();
        control->name = control_spec.name;
        control->kind = control_spec.kind;
        control->window = impl_.get();
        control->range_min = control_spec.range_min;
        control->range_max = control_spec.range_max;
        control->page_step = control_spec.page_step;
        control->line_step = control_spec.line_step;
        control->hidden_flag = !control_spec.visible;
        control->ops = &detail::control_kind_ops(control_spec.kind);

        ControlImpl* parent = nullptr;
        if (!control_spec.parent.empty()) {
            auto found = impl_->controls.find(control_spec.parent);
            if (found == impl_->controls.end() ||
                (!found->second->widget && !found->second->unmade_spec))
                detail::layout_error(spec.name, control_spec.name,
                                     "parent is not defined before it");
            parent = found->second.get();
        }
        if (control_spec.made_on_first_use) {
            if (parent || control_spec.visible)
                detail::layout_error(spec.name, control_spec.name,
                                     "a panel made on first use is hidden, at the window's top");
            control->panel = control.get();
        } else if (parent) {
            control->panel = parent->panel;
        }
        if (impl_->controls.count(control_spec.name))
            detail::layout_error(spec.name, control_spec.name, "name used twice");
        if (control->panel) {
            // Checked now as if made now: a wrong row must not wait for the first use.
            if (parent && parent->kind == ControlKind::TabControl) {
                const ControlSpec& tabs = *parent->unmade_spec;
                if (control_spec.page < 0 || control_spec.page >= int(tabs.items.size()))
                    detail::layout_error(spec.name, control_spec.name, "no such tab page");
            }
            detail::note_layout_colours(control_spec);
            control->unmade_spec = std::make_unique<ControlSpec>(control_spec);
        } else {
            detail::make_control(*control, control_spec);
        }
        impl_->layout_order.push_back(control.get());
        impl_->controls.emplace(control_spec.name, std::move(control));
    }
}

Window::~Window() {
    // Children and timers go with the top-level widget.
    impl_->window_timers.clear();
    // Handlers are emptied before the widget is deleted, so events raised during the teardown do
    // not call into the program. Deleting a window therefore does not raise Destroying; close
    // does.
    impl_->handlers.clear();
    for (auto& [name, control] : impl_->controls)
        control->handlers.clear();
    delete impl_->widget;
}

const std::string& Window::name() const {
    return impl_->name;
}

Control Window::control(std::string_view name) const {
    auto found = impl_->controls.find(name);
    if (found == impl_->controls.end())
        detail::layout_error(impl_->name, std::string(name), "no such control");
    // The map keeps ownership and the Control gets a plain pointer, so it must not be used after
    // the window is gone.
    return Control(found->second.get());
}

// Finds a control and checks that its kind is in the half-open list from kinds_begin to kinds_end;
// an empty list matches nothing and aborts.
detail::ControlImpl* Window::checked_impl(std::string_view name, const ControlKind* kinds_begin,
                                          const ControlKind* kinds_end) const {
    auto found = impl_->controls.find(name);
    if (found == impl_->controls.end())
        detail::layout_error(impl_->name, std::string(name), "no such control");
    if (std::find(kinds_begin, kinds_end, found->second->kind) == kinds_end)
        detail::layout_error(impl_->name, std::string(name), "control is of another kind");
    return found->second.get();
}

void Window::bind(std::string_view control_name, ControlEvent event,
                  std::function<void()> handler) {
    ControlImpl* control = this->control(control_name).impl(); // aborts on an unknown name
    // Each kind states the events it can raise as bits, so binding one that would never come is
    // caught here at once.
    if (!(control->ops->events & detail::event_bit(event)))
        detail::layout_error(impl_->name, control->name, "control does not raise this event");
    // One handler is kept per event, so a later bind replaces the earlier one.
    control->handlers[event] = std::move(handler);
}

void Window::bind(WindowEvent event, std::function<void()> handler) {
    impl_->handlers[event] = std::move(handler);
}

void Window::load() {
    if (!impl_->created) {
        // The flag is set before the handler runs, so a handler that calls load again does not
        // raise Created twice.
        impl_->created = true;
        impl_->fire(WindowEvent::Created);
    }
    show();
}

void Window::show() {
    impl_->widget->show();
    // The design size includes the frame, which is known only once the window is shown.
    if (!impl_->shown_once) {
        // This must be set before the call, or resize_outer would take its branch for unshown
        // windows and leave the frame out of account.
        impl_->shown_once = true;
        resize_outer(impl_->design_width, impl_->design_height);
    }
}
void Window::hide() {
    impl_->widget->hide();
}
bool Window::visible() const {
    return impl_->widget->isVisible();
}
void Window::close() {
    impl_->widget->close();
}

std::string Window::caption() const {
    return detail::to_gbk(impl_->widget->windowTitle());
}
void Window::set_caption(std::string_view gbk) {
    impl_->widget->setWindowTitle(to_qstring(gbk));
}

int Window::left() const {
    return impl_->widget->frameGeometry().left();
}
int Window::top() const {
    return impl_->widget->frameGeometry().top();
}
int Window::width() const {
    return impl_->widget->frameGeometry().width();
}
int Window::height() const {
    return impl_->widget->frameGeometry().height();
}

void Window::move_to(int left, int top) {
    // For a top-level widget, move places the corner of the frame, which matches what left and top
    // report.
    impl_->widget->move(left, top);
}

void Window::resize_outer(int width, int height) {
    QWidget* widget = impl_->widget;
    if (!impl_->shown_once) {
        // The frame is known only once shown; the first show applies this outer size.
        impl_->design_width = width;
        impl_->design_height = height;
        widget->resize(width, height);
        return;
    }
    // Qt resizes the area inside the frame, so the frame is taken off first. With a frame adding
    // 16 and 39, an outer size of 640 by 480 gives 624 by 441.
    int frame_width = widget->frameGeometry().width() - widget->width();
    int frame_height = widget->frameGeometry().height() - widget->height();
    widget->resize(width - frame_width, height - frame_height);
}

int Window::set_window_timer(int timer_id, int interval_ms, std::function<void()> callback) {
    if (timer_id <= 0 || interval_ms <= 0)
        return 0;
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(callback));
    timer->start(interval_ms);
    // Setting an id that is already in use destroys the old timer, so its callback stops and the
    // new interval counts from now.
    impl_->window_timers[timer_id] = std::move(timer);
    return timer_id;
}

void Window::kill_window_timer(int timer_id) {
    impl_->window_timers.erase(timer_id);
}

int Window::window_timer_interval(int timer_id) const {
    auto found = impl_->window_timers.find(timer_id);
    return found == impl_->window_timers.end() ? 0 : found->second->interval();
}

bool Window::save_screenshot(const std::string& native_png_path) const {
    // grab draws the widget itself, so the picture leaves out the window frame.
    return impl_->widget->grab().save(QString::fromStdString(native_png_path), "PNG");
}

} // namespace rt
