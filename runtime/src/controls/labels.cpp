// Labels, transparent labels, group boxes and picture boxes: faces that raise a left-button
// press where the program listens for one; panels (group and picture boxes) also raise the
// Return and Escape keys pressed inside them, as a dialog has a default and a cancel button.
#include "control_kind.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <optional>

namespace rt::detail {
namespace {

// Turns a left-button press on a plain widget into the control's LeftButtonPressed event.
class LeftButtonFilter : public QObject {
  public:
    LeftButtonFilter(ControlImpl* control, QObject* parent) : QObject(parent), control_(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            control_->fire(ControlEvent::LeftButtonPressed);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    ControlImpl* control_;
};

// A key that no control inside the panel took comes up to the panel: Return (or Enter) and
// Escape become the panel's events, taken only where the program listens, so that a panel
// inside another leaves the key to the outer one otherwise.
class PanelKeyFilter : public QObject {
  public:
    PanelKeyFilter(ControlImpl* control, QObject* parent) : QObject(parent), control_(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Enter on the keypad carries the keypad modifier; with any other it is another key.
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            const std::optional<ControlEvent> raised = panel_event_of(key->key());
            if (plain && raised && control_->handles(*raised)) {
                control_->fire(*raised);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    static std::optional<ControlEvent> panel_event_of(int key) {
        struct KeyEvent {
            int key;
            ControlEvent event;
        };
        static constexpr KeyEvent keys[] = {
            {Qt::Key_Return, ControlEvent::ReturnPressed},
            {Qt::Key_Enter, ControlEvent::ReturnPressed}, // on the keypad
            {Qt::Key_Escape, ControlEvent::EscapePressed},
        };
        for (const KeyEvent& row : keys)
            if (row.key == key)
                return row.event;
        return std::nullopt;
    }
    ControlImpl* control_;
};

constexpr unsigned panel_key_events =
    event_bit(ControlEvent::ReturnPressed) | event_bit(ControlEvent::EscapePressed);

QWidget* create_label(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* label = new QLabel(caption_text(spec.text), parent);
    label->setAutoFillBackground(spec.kind == ControlKind::Label && spec.has_background);
    label->installEventFilter(new LeftButtonFilter(&control, label));
    return label;
}

QWidget* create_group_box(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* group = new QGroupBox(to_qstring(spec.text), parent);
    group->setAutoFillBackground(true);
    group->installEventFilter(new PanelKeyFilter(&control, group));
    return group;
}

QWidget* create_picture_box(ControlImpl& control, const ControlSpec&, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->installEventFilter(new LeftButtonFilter(&control, frame));
    frame->installEventFilter(new PanelKeyFilter(&control, frame));
    return frame;
}

std::string label_text(const ControlImpl& control) {
    return gbk_caption(widget_as<QLabel>(&control)->text());
}
void set_label_text(ControlImpl& control, std::string_view gbk) {
    widget_as<QLabel>(&control)->setText(caption_text(gbk));
}

std::string group_title(const ControlImpl& control) {
    return to_gbk(widget_as<QGroupBox>(&control)->title());
}
void set_group_title(ControlImpl& control, std::string_view gbk) {
    widget_as<QGroupBox>(&control)->setTitle(to_qstring(gbk));
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::Label, create_label, label_text, set_label_text,
     event_bit(ControlEvent::LeftButtonPressed)},
    {ControlKind::TransparentLabel, create_label, label_text, set_label_text,
     event_bit(ControlEvent::LeftButtonPressed)},
    {ControlKind::GroupBox, create_group_box, group_title, set_group_title, panel_key_events},
    {ControlKind::PictureBox, create_picture_box, nullptr, nullptr,
     event_bit(ControlEvent::LeftButtonPressed) | panel_key_events},
};

} // namespace

std::span<const ControlKindOps> label_kinds() {
    return kinds;
}

} // namespace rt::detail
