// Buttons, two-line super buttons with their sound, and check boxes.
#include "runtime/controls/buttons.h"
#include "control_kind.h"

#include "../media/media_engine.h"

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

namespace rt {
namespace detail {
namespace {

// The sound is made from the bytes on the first press: it plays through the media library,
// which is loaded only then.
struct SoundState : KindState {
    std::vector<std::uint8_t> wave;
    std::unique_ptr<ButtonSound> sound;
};

void play_sound(SoundState& state) {
    if (!state.sound && !state.wave.empty()) {
        // Without the library the button stays silent, as without a sound output.
        const MediaEngine* engine = media_engine();
        if (!engine)
            return;
        state.sound = engine->create_button_sound(std::move(state.wave));
        state.wave.clear();
    }
    if (state.sound)
        state.sound->play();
}

// The lambda holds the control by reference, so the control must live as long as the button can
// emit. With the button as context, the connection ends when the button is destroyed.
void connect_click(ControlImpl& control, QAbstractButton* button) {
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [&control] { control.fire(ControlEvent::Click); });
}

QWidget* create_button(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* button = new QPushButton(caption_text(spec.text), parent);
    connect_click(control, button);
    return button;
}

QWidget* create_super_button(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(caption_text(spec.text));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto state = std::make_unique<SoundState>();
    state->wave = spec.sound;
    control.state = std::move(state);
    // The sound answers the press itself, before the click's work starts.
    QObject::connect(button, &QToolButton::pressed, button,
                     [&control] { play_sound(control.state_as<SoundState>()); });
    connect_click(control, button);
    return button;
}

QWidget* create_check_box(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* box = new QCheckBox(caption_text(spec.text), parent);
    // Set before the signals are connected, so the initial tick raises no Toggled.
    box->setChecked(spec.checked);
    connect_click(control, box);
    // Qt emits `toggled` before `clicked`, so a user's click raises Toggled first and Click
    // second, and a Click handler already sees the new state.
    QObject::connect(box, &QCheckBox::toggled, box,
                     [&control] { control.fire(ControlEvent::Toggled); });
    return box;
}

// One text pair serves the three kinds because their widgets all derive from QAbstractButton. Line
// breaks go back to CR LF here, undoing what `caption_text` did on the way in.
std::string button_text(const ControlImpl& control) {
    return gbk_caption(widget_as<QAbstractButton>(&control)->text());
}
void set_button_text(ControlImpl& control, std::string_view gbk) {
    widget_as<QAbstractButton>(&control)->setText(caption_text(gbk));
}

// The event bits in a row must match what its create function connects: a new `fire` there needs
// its bit here.
constexpr ControlKindOps kinds[] = {
    {ControlKind::Button, create_button, button_text, set_button_text,
     event_bit(ControlEvent::Click)},
    {ControlKind::SuperButton, create_super_button, button_text, set_button_text,
     event_bit(ControlEvent::Click)},
    {ControlKind::CheckBox, create_check_box, button_text, set_button_text,
     event_bit(ControlEvent::Click) | event_bit(ControlEvent::Toggled)},
};

} // namespace

// The span points at an array with static storage, so the registry may keep addresses of its rows.
std::span<const ControlKindOps> button_kinds() {
    return kinds;
}

} // namespace detail

bool CheckBox::checked() const {
    return detail::widget_as<QCheckBox>(impl_)->isChecked();
}
// Qt emits `toggled` for a change made by code too, so this raises Toggled but not Click. Setting
// the state the box already has raises nothing.
void CheckBox::set_checked(bool checked) {
    detail::widget_as<QCheckBox>(impl_)->setChecked(checked);
}

} // namespace rt
