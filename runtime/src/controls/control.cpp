// What every control handle can do, whatever its kind.
#include "control_kind.h"

#include <QGraphicsOpacityEffect>
#include <QPalette>
#include <QVBoxLayout>

namespace rt {

QWidget* detail::make_player_face(QWidget* parent) {
    auto* face = new QWidget(parent);
    // A plain child widget paints no background of its own, so without this the black Window
    // colour set below would not show.
    face->setAutoFillBackground(true);
    QPalette palette = face->palette();
    palette.setColor(QPalette::Window, Qt::black);
    face->setPalette(palette);
    auto* layout = new QVBoxLayout(face);
    // Layouts have default margins; at zero, a view placed in the layout reaches the edges of the
    // face.
    layout->setContentsMargins(0, 0, 0, 0);
    return face;
}

const std::string& Control::name() const {
    return impl_->name;
}
ControlKind Control::kind() const {
    return impl_->kind;
}

// Screen coordinates of the widget's own top left corner, whereas `left` and `top` are relative to
// the parent widget. A control without a widget reads 0 for its position and size.
int Control::screen_left() const {
    return impl_->widget ? impl_->widget->mapToGlobal(QPoint(0, 0)).x() : 0;
}
int Control::screen_top() const {
    return impl_->widget ? impl_->widget->mapToGlobal(QPoint(0, 0)).y() : 0;
}
int Control::left() const {
    return impl_->widget ? impl_->widget->x() : 0;
}
int Control::top() const {
    return impl_->widget ? impl_->widget->y() : 0;
}
// The stated width, without the extra pixels of the kind; `set_width` adds them back. With an
// extra of 16, `set_width(100)` makes the widget 116 wide and this returns 100. The two must
// change together, or reading a width and setting it again would resize the control.
int Control::width() const {
    return impl_->widget ? impl_->widget->width() - impl_->ops->extra_width : 0;
}
int Control::height() const {
    return impl_->widget ? impl_->widget->height() : 0;
}

void Control::set_left(int left) {
    if (impl_->widget)
        impl_->widget->move(left, impl_->widget->y());
}
void Control::set_top(int top) {
    if (impl_->widget)
        impl_->widget->move(impl_->widget->x(), top);
}
void Control::set_width(int width) {
    if (impl_->widget)
        impl_->widget->resize(width + impl_->ops->extra_width, impl_->widget->height());
}
void Control::set_height(int height) {
    if (impl_->widget)
        impl_->widget->resize(impl_->widget->width(), height);
}

// Answers from the flag and not from the widget: Qt's `isVisible` is also false while a parent is
// hidden, which would lose what the program asked for.
bool Control::visible() const {
    return !impl_->hidden_flag;
}

void Control::set_visible(bool visible) {
    // The flag comes first, as `apply_visibility` is not passed the new value.
    impl_->hidden_flag = !visible;
    impl_->apply_visibility();
}

// Qt counts a widget as disabled while its parent is, so this can be false right after
// `set_enabled(true)`. Without a widget it reads true.
bool Control::enabled() const {
    return impl_->widget ? impl_->widget->isEnabled() : true;
}
void Control::set_enabled(bool enabled) {
    if (impl_->widget)
        impl_->widget->setEnabled(enabled);
}
void Control::set_faded(bool faded) {
    QWidget* widget = impl_->widget;
    // Leaving early when nothing changes avoids replacing the effect with an identical one.
    if (!widget || faded == this->faded())
        return;
    if (faded) {
        constexpr double faded_opacity = 0.35;
        auto* effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(faded_opacity);
        widget->setGraphicsEffect(effect); // the widget owns it
    } else {
        widget->setGraphicsEffect(nullptr); // deletes it
    }
}
// The effect on the widget is itself the record of being faded; there is no separate flag. An
// opacity effect installed for another purpose would therefore read as faded.
bool Control::faded() const {
    return impl_->widget && qobject_cast<QGraphicsOpacityEffect*>(impl_->widget->graphicsEffect());
}

void Control::set_focus() {
    if (impl_->widget)
        impl_->widget->setFocus(Qt::OtherFocusReason);
}
bool Control::has_focus() const {
    // The window may not be active (tests, a display without a window manager): the control
    // that has the window's focus counts.
    return impl_->widget && impl_->widget->window()->focusWidget() == impl_->widget;
}

std::string Control::text() const {
    return impl_->ops->text ? impl_->ops->text(*impl_) : std::string();
}

void Control::set_text(std::string_view gbk) {
    if (impl_->ops->set_text)
        impl_->ops->set_text(*impl_, gbk);
}

} // namespace rt
