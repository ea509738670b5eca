// The typed control handles: each reads and writes its Qt widget.
#include "qt_text.h"
#include "window_impl.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>

namespace rt {

using detail::to_gbk;
using detail::to_qstring;

namespace {

// Yields null when the control has no widget or one of another class. Many typed handles below use
// the result unchecked, so they must be made for a control of the right kind, as Window::find
// does.
template <typename T> T* as(const detail::ControlImpl* impl) {
    return qobject_cast<T*>(impl->widget);
}

// Rows are the tree's top-level items, numbered from 0. A row outside the list gives null, so
// cell() reads as empty, set_cell() does nothing and set_current_row() leaves no row current.
QTreeWidgetItem* row_item(const detail::ControlImpl* impl, int row) {
    QTreeWidget* tree = as<QTreeWidget>(impl);
    if (!tree || row < 0 || row >= tree->topLevelItemCount())
        return nullptr;
    return tree->topLevelItem(row);
}

} // namespace

const std::string& Control::name() const {
    return impl_->name;
}
ControlKind Control::kind() const {
    return impl_->kind;
}

namespace {

// An up-down box's stated width leaves out the arrows beside it.
int extra_width(const detail::ControlImpl* impl) {
    return impl->kind == ControlKind::UpDownEditBox ? detail::UpDownBox::arrows_width : 0;
}

} // namespace

int Control::left() const {
    return impl_->widget ? impl_->widget->x() : 0;
}
int Control::top() const {
    return impl_->widget ? impl_->widget->y() : 0;
}
int Control::width() const {
    // Takes off the arrows that set_width adds, so a width written is the width read back,
    // whatever the kind.
    return impl_->widget ? impl_->widget->width() - extra_width(impl_) : 0;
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
        impl_->widget->resize(width + extra_width(impl_), impl_->widget->height());
}
void Control::set_height(int height) {
    if (impl_->widget)
        impl_->widget->resize(impl_->widget->width(), height);
}

bool Control::visible() const {
    // Reports the control's own flag, not what is on screen: a control in a hidden window still
    // reads as visible if it was not hidden itself.
    return !impl_->hidden_flag;
}

void Control::set_visible(bool visible) {
    impl_->hidden_flag = !visible;
    impl_->apply_visibility();
}

bool Control::enabled() const {
    // Qt also reports a widget as disabled while a parent of it is disabled, so this can be false
    // after set_enabled(true).
    return impl_->widget ? impl_->widget->isEnabled() : true;
}
void Control::set_enabled(bool enabled) {
    if (impl_->widget)
        impl_->widget->setEnabled(enabled);
}

std::string Control::text() const {
    QWidget* widget = impl_->widget;
    // Must come before the QLabel case: a hyperlink's label holds anchor markup, and the plain
    // words are kept only in caption.
    if (impl_->kind == ControlKind::Hyperlink)
        return impl_->caption;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QString text = button->text();
        // Widgets hold line breaks as "\n" while the program's texts use "\r\n"; set_text converts
        // the other way. Single-line kinds are passed through unchanged.
        return to_gbk(text.replace("\n", "\r\n"));
    }
    if (auto* label = qobject_cast<QLabel*>(widget))
        return to_gbk(label->text().replace("\n", "\r\n"));
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return to_gbk(group->title());
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return to_gbk(edit->text());
    if (auto* box = dynamic_cast<detail::UpDownBox*>(widget))
        return to_gbk(box->line_edit()->text());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        return to_gbk(edit->toPlainText().replace("\n", "\r\n"));
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return to_gbk(combo->currentText());
    if (auto* host = dynamic_cast<detail::HtmlViewHost*>(widget))
        return to_gbk(host->address());
    // Reached when there is no widget, since each cast then gives null, or when the widget's class
    // has no text here.
    return {};
}

void Control::set_text(std::string_view gbk) {
    QWidget* widget = impl_->widget;
    QString text = to_qstring(gbk);
    // Works on a copy because replace() changes the string in place, and the single-line kinds
    // below still need the text as given.
    QString one_line_breaks = QString(text).replace("\r\n", "\n");
    if (impl_->kind == ControlKind::Hyperlink) {
        impl_->caption = std::string(gbk);
        // Escaping keeps a caption such as "a<b" from being read as markup. The "#" target only
        // makes the label treat the words as a link; the real address stays in impl_->address.
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(QString("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(one_line_breaks);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(one_line_breaks);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* box = dynamic_cast<detail::UpDownBox*>(widget)) {
        box->line_edit()->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(one_line_breaks);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Selects the item with exactly this text. findText answers -1 when there is none, which
        // leaves nothing selected.
        combo->setCurrentIndex(combo->findText(text));
    }
}

bool CheckBox::checked() const {
    return as<QCheckBox>(impl_)->isChecked();
}
void CheckBox::set_checked(bool checked) {
    as<QCheckBox>(impl_)->setChecked(checked);
}

int ComboBox::item_count() const {
    return as<QComboBox>(impl_)->count();
}
std::string ComboBox::item(int index) const {
    return to_gbk(as<QComboBox>(impl_)->itemText(index));
}
int ComboBox::selected() const {
    return as<QComboBox>(impl_)->currentIndex();
}
void ComboBox::set_selected(int index) {
    as<QComboBox>(impl_)->setCurrentIndex(index);
}

int ListView::column_count() const {
    return as<QTreeWidget>(impl_)->columnCount();
}
int ListView::column_width(int column) const {
    return as<QTreeWidget>(impl_)->columnWidth(column);
}
std::string ListView::column_title(int column) const {
    return to_gbk(as<QTreeWidget>(impl_)->headerItem()->text(column));
}
int ListView::row_count() const {
    return as<QTreeWidget>(impl_)->topLevelItemCount();
}

int ListView::add_row() {
    QTreeWidget* tree = as<QTreeWidget>(impl_);
    // The tree takes ownership of the item. Its cells stay empty until set_cell fills them at the
    // index returned here.
    tree->addTopLevelItem(new QTreeWidgetItem);
    return tree->topLevelItemCount() - 1;
}

void ListView::remove_all_rows() {
    // Deletes the row items, so no pointer to one may be kept across this call; the column headers
    // stay.
    as<QTreeWidget>(impl_)->clear();
}

std::string ListView::cell(int row, int column) const {
    QTreeWidgetItem* item = row_item(impl_, row);
    return item ? to_gbk(item->text(column)) : std::string();
}

void ListView::set_cell(int row, int column, std::string_view gbk) {
    if (QTreeWidgetItem* item = row_item(impl_, row))
        item->setText(column, to_qstring(gbk));
}

int ListView::current_row() const {
    QTreeWidget* tree = as<QTreeWidget>(impl_);
    QTreeWidgetItem* item = tree->currentItem();
    // No current item reads as -1, the same as a ComboBox without a selection.
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

void ListView::set_current_row(int row) {
    QTreeWidget* tree = as<QTreeWidget>(impl_);
    tree->setCurrentItem(row_item(impl_, row));
}

Colour ListView::background() const {
    // Base is the palette role behind the rows. Colour has no transparency, so the alpha part is
    // dropped.
    QColor colour = as<QTreeWidget>(impl_)->palette().color(QPalette::Base);
    return Colour{static_cast<std::uint8_t>(colour.red()),
                  static_cast<std::uint8_t>(colour.green()),
                  static_cast<std::uint8_t>(colour.blue())};
}

int TabControl::page_count() const {
    return as<QTabWidget>(impl_)->count();
}
std::string TabControl::page_title(int page) const {
    return to_gbk(as<QTabWidget>(impl_)->tabText(page));
}
int TabControl::current_page() const {
    return as<QTabWidget>(impl_)->currentIndex();
}
void TabControl::set_current_page(int page) {
    as<QTabWidget>(impl_)->setCurrentIndex(page);
}

void HtmlView::navigate(std::string_view address) {
    // The cast is unchecked, here and in the two methods below: the control's widget must be an
    // HtmlViewHost.
    static_cast<detail::HtmlViewHost*>(impl_->widget)->navigate(to_qstring(address));
}
std::string HtmlView::address() const {
    return to_gbk(static_cast<detail::HtmlViewHost*>(impl_->widget)->address());
}
bool HtmlView::engine_started() const {
    return static_cast<detail::HtmlViewHost*>(impl_->widget)->engine_started();
}

int RangeControl::minimum() const {
    // Range and steps come from the control's record, not its widget, so they read the same way
    // for a slider, a progress bar or an up-down box.
    return impl_->range_min;
}
int RangeControl::maximum() const {
    return impl_->range_max;
}
int RangeControl::page_step() const {
    return impl_->page_step;
}
int RangeControl::line_step() const {
    return impl_->line_step;
}

int RangeControl::position() const {
    if (auto* slider = qobject_cast<QSlider*>(impl_->widget))
        return slider->value();
    if (auto* bar = qobject_cast<QProgressBar*>(impl_->widget))
        return bar->value();
    // An up-down box keeps its position as text, so the number is parsed from what is typed at the
    // moment: "12ab" gives 12 and a text without a leading number gives 0.
    return static_cast<int>(leading_integer(text()));
}

void RangeControl::set_position(int position) {
    // Out-of-range values end differently by kind: a slider clamps them, a progress bar keeps its
    // old value, and the box takes the text with no range check at this point.
    if (auto* slider = qobject_cast<QSlider*>(impl_->widget))
        slider->setValue(position);
    else if (auto* bar = qobject_cast<QProgressBar*>(impl_->widget))
        bar->setValue(position);
    else
        set_text(to_text(position));
}

void RangeControl::step(int steps) {
    // Only an up-down box steps; on a slider or progress bar the call has no effect.
    if (auto* box = dynamic_cast<detail::UpDownBox*>(impl_->widget))
        box->step(steps);
}

Colour ColourPicker::colour() const {
    return static_cast<detail::ColourSwatch*>(impl_->widget)->colour();
}
void ColourPicker::set_colour(Colour colour) {
    static_cast<detail::ColourSwatch*>(impl_->widget)->set_colour(colour);
}

std::string Hyperlink::address() const {
    return impl_->address;
}

int Timer::interval_ms() const {
    // QTimer remembers its last interval after stop(), so a stopped timer is reported as 0
    // explicitly.
    return impl_->timer->isActive() ? impl_->timer->interval() : 0;
}

void Timer::set_interval_ms(int interval_ms) {
    // QTimer would take an interval of 0 as "fire on every pass of the event loop", so 0 and below
    // stop the timer instead.
    if (interval_ms <= 0) {
        impl_->timer->stop();
        return;
    }
    // Starting a running timer restarts its countdown, even when the interval is the same.
    impl_->timer->start(interval_ms);
}

} // namespace rt
