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

// A control whose panel is not made yet keeps its place in its layout row; anything more than
// placing it, hiding it or asking whether it shows makes the panel.
int Control::screen_left() const {
    impl_->ensure_made();
    return impl_->widget ? impl_->widget->mapToGlobal(QPoint(0, 0)).x() : 0;
}
int Control::screen_top() const {
    impl_->ensure_made();
    return impl_->widget ? impl_->widget->mapToGlobal(QPoint(0, 0)).y() : 0;
}
int Control::left() const {
    if (impl_->unmade_spec)
        return impl_->unmade_spec->left;
    return impl_->widget ? impl_->widget->x() : 0;
}
int Control::top() const {
    if (impl_->unmade_spec)
        return impl_->unmade_spec->top;
    return impl_->widget ? impl_->widget->y() : 0;
}
int Control::width() const {
    if (impl_->unmade_spec)
        return impl_->unmade_spec->width;
    return impl_->widget ? impl_->widget->width() - impl_->ops->extra_width : 0;
}
int Control::height() const {
    if (impl_->unmade_spec)
        return impl_->unmade_spec->height;
    return impl_->widget ? impl_->widget->height() : 0;
}

void Control::set_left(int left) {
    if (impl_->unmade_spec)
        impl_->unmade_spec->left = left;
    else if (impl_->widget)
        impl_->widget->move(left, impl_->widget->y());
}
void Control::set_top(int top) {
    if (impl_->unmade_spec)
        impl_->unmade_spec->top = top;
    else if (impl_->widget)
        impl_->widget->move(impl_->widget->x(), top);
}
void Control::set_width(int width) {
    if (impl_->unmade_spec)
        impl_->unmade_spec->width = width;
    else if (impl_->widget)
        impl_->widget->resize(width + impl_->ops->extra_width, impl_->widget->height());
}
void Control::set_height(int height) {
    if (impl_->unmade_spec)
        impl_->unmade_spec->height = height;
    else if (impl_->widget)
        impl_->widget->resize(impl_->widget->width(), height);
}

// Answers from the flag and not from the widget: Qt's `isVisible` is also false while a parent is
// hidden, which would lose what the program asked for.
bool Control::visible() const {
    return !impl_->hidden_flag;
}

void Control::set_visible(bool visible) {
    if (visible)
        impl_->ensure_made();
    impl_->hidden_flag = !visible;
    impl_->apply_visibility();
}

bool Control::enabled() const {
    if (impl_->unmade_spec)
        return true;
    return impl_->widget ? impl_->widget->isEnabled() : true;
}
void Control::set_enabled(bool enabled) {
    if (enabled && impl_->unmade_spec)
        return;
    impl_->ensure_made();
    if (impl_->widget)
        impl_->widget->setEnabled(enabled);
}
void Control::set_faded(bool faded) {
    if (!faded && impl_->unmade_spec)
        return;
    impl_->ensure_made();
    QWidget* widget = impl_->widget;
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
bool Control::faded() const {
    return impl_->widget && qobject_cast<QGraphicsOpacityEffect*>(impl_->widget->graphicsEffect());
}

void Control::set_focus() {
    impl_->ensure_made();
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
