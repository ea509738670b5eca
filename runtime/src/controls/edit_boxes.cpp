// Edit boxes: plain, masked, multi-line, and with up-down arrows.
#include "control_kind.h"
#include "up_down_box.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace rt::detail {
namespace {

// Serves the plain and the masked kind, which differ only in how the text is displayed.
QWidget* create_edit_box(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* edit = new QLineEdit(to_qstring(spec.text), parent);
    // Password mode hides the characters on screen only: `line_text` reads `text()`, which still
    // returns what was typed.
    if (spec.kind == ControlKind::MaskedEditBox)
        edit->setEchoMode(QLineEdit::Password);
    QObject::connect(edit, &QLineEdit::returnPressed, edit,
                     [&control] { control.fire(ControlEvent::ReturnPressed); });
    return edit;
}

// Connects no signals, which is why the control is unnamed here and the row for this kind lists no
// events.
QWidget* create_multi_line_box(ControlImpl&, const ControlSpec& spec, QWidget* parent) {
    auto* edit = new QPlainTextEdit(caption_text(spec.text), parent);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return edit;
}

QWidget* create_up_down_box(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* box = new UpDownBox(spec.range_min, spec.range_max, parent);
    // Set before `textChanged` is connected, so the initial number raises no PositionChanged.
    box->line_edit()->setText(to_qstring(spec.text));
    // Every change of the number, typed, stepped or set, so that what depends on it follows.
    QObject::connect(box->line_edit(), &QLineEdit::textChanged, box,
                     [&control] { control.fire(ControlEvent::PositionChanged); });
    return box;
}

std::string line_text(const ControlImpl& control) {
    return to_gbk(widget_as<QLineEdit>(&control)->text());
}
void set_line_text(ControlImpl& control, std::string_view gbk) {
    widget_as<QLineEdit>(&control)->setText(to_qstring(gbk));
}

// Qt holds the lines with LF and the program sees CR LF: "a\r\nb" is stored as "a\nb" and reads
// back as "a\r\nb".
std::string multi_line_text(const ControlImpl& control) {
    return gbk_caption(widget_as<QPlainTextEdit>(&control)->toPlainText());
}
void set_multi_line_text(ControlImpl& control, std::string_view gbk) {
    widget_as<QPlainTextEdit>(&control)->setPlainText(caption_text(gbk));
}

// The widget of this kind is the UpDownBox around the line edit, and `widget_as` casts without
// checking. `line_text` would treat the box itself as a QLineEdit, so the kind needs its own pair.
std::string up_down_text(const ControlImpl& control) {
    return to_gbk(widget_as<UpDownBox>(&control)->line_edit()->text());
}
// Setting a different text raises PositionChanged just as typing does; setting the same text
// raises nothing. A PositionChanged handler that writes back here therefore stops once the text no
// longer changes.
void set_up_down_text(ControlImpl& control, std::string_view gbk) {
    widget_as<UpDownBox>(&control)->line_edit()->setText(to_qstring(gbk));
}

// The last value of the up-down row is its extra width: `Control::set_width` adds it and
// `Control::width` takes it off, so the stated width leaves out the arrows.
constexpr ControlKindOps kinds[] = {
    {ControlKind::EditBox, create_edit_box, line_text, set_line_text,
     event_bit(ControlEvent::ReturnPressed)},
    {ControlKind::MaskedEditBox, create_edit_box, line_text, set_line_text,
     event_bit(ControlEvent::ReturnPressed)},
    {ControlKind::MultiLineEditBox, create_multi_line_box, multi_line_text, set_multi_line_text},
    {ControlKind::UpDownEditBox, create_up_down_box, up_down_text, set_up_down_text,
     event_bit(ControlEvent::PositionChanged), UpDownBox::arrows_width},
};

} // namespace

std::span<const ControlKindOps> edit_box_kinds() {
    return kinds;
}

} // namespace rt::detail
