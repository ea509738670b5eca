// User actions for tests, sent through the widgets' own signals and events.
#include "controls/colour_swatch.h"
#include "controls/up_down_box.h"
#include "window_impl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

namespace rt::testing {
namespace {
// The control with its widget made, should its panel be made on first use.
detail::ControlImpl* impl_of(const Control& control) {
    control.impl()->ensure_made();
    return control.impl();
}
} // namespace

// Goes through the button's own click(), so a disabled button stays silent.
void click(Control control) {
    if (auto* button = qobject_cast<QAbstractButton*>(impl_of(control)->widget))
        button->click();
}

// Sends the press alone, without a release, and returns once the widget has handled it.
void press_left_button(Control control) {
    QWidget* widget = impl_of(control)->widget;
    if (!widget)
        return;
    QPointF where(1, 1);
    QMouseEvent press(QEvent::MouseButtonPress, where, widget->mapToGlobal(where), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void click_row(ListView list, int row) {
    auto* tree = qobject_cast<QTreeWidget*>(impl_of(list)->widget);
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    if (!item)
        return;
    // Made current first, so that a handler of the click which asks for the current row gets this
    // one. A row out of range has no item and ends above.
    tree->setCurrentItem(item);
    emit tree->itemClicked(item, 0);
}

void double_click_row(ListView list, int row) {
    auto* tree = qobject_cast<QTreeWidget*>(impl_of(list)->widget);
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    if (!item)
        return;
    tree->setCurrentItem(item);
    emit tree->itemDoubleClicked(item, 0);
}

// Raises the tick directly, without waiting for an interval.
void fire_timer(Timer timer) {
    impl_of(timer)->fire(ControlEvent::Tick);
}

void choose_item(ComboBox combo, int index) {
    auto* box = qobject_cast<QComboBox*>(impl_of(combo)->widget);
    if (!box || index < 0 || index >= box->count())
        return;
    box->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is sent by hand.
    emit box->activated(index);
}

void choose_colour(ColourPicker picker, Colour colour) {
    auto* swatch = dynamic_cast<detail::ColourSwatch*>(impl_of(picker)->widget);
    if (!swatch)
        return;
    swatch->set_colour(colour);
    if (swatch->on_changed)
        swatch->on_changed();
}

namespace {
// The key a character stands for: "\n" Return, "\x1b" Escape, anything else itself.
void send_keys(QWidget* widget, const std::string& utf8) {
    // One key press per UTF-16 unit, without releases. "a\n" sends "a" with key code 0, then
    // Return.
    for (QChar character : QString::fromUtf8(utf8.c_str())) {
        int key = 0;
        QString text(character);
        if (character == u'\n') {
            key = Qt::Key_Return;
            // A real Return key carries a carriage return as its text, not a line feed.
            text = "\r";
        } else if (character == u'\x1b') {
            key = Qt::Key_Escape;
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
    }
}
} // namespace

void type_text(Control control, const std::string& utf8) {
    QWidget* widget = impl_of(control)->widget;
    // The box is a composite; typed text belongs to the line edit inside it.
    if (auto* box = dynamic_cast<detail::UpDownBox*>(widget))
        widget = box->line_edit();
    if (widget)
        send_keys(widget, utf8);
}

void type_into_focus(const Window& window, const std::string& utf8) {
    QWidget* top = window.impl()->widget;
    // The window's own record of its focus child, which holds even while the window is not active.
    QWidget* focus = top->focusWidget();
    send_keys(focus ? focus : top, utf8);
}

} // namespace rt::testing
