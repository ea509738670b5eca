// Sliders and progress bars, and the position handle they share with up-down edit boxes.
#include "runtime/controls/ranges.h"
#include "control_kind.h"
#include "up_down_box.h"

#include <QProgressBar>
#include <QSlider>

namespace rt {
namespace detail {
namespace {

QWidget* create_slider(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    // The range goes in before the position, because a slider clamps its value to the range it
    // has. With Qt's initial 0 to 99, a position of 150 meant for 0 to 200 would end as 99.
    slider->setRange(spec.range_min, spec.range_max);
    slider->setPageStep(spec.page_step);
    slider->setSingleStep(spec.line_step);
    slider->setValue(spec.position);
    // Connected after the first setValue, so creating the slider raises no PositionChanged. Later
    // changes raise it whether the user or set_position made them.
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [&control](int) { control.fire(ControlEvent::PositionChanged); });
    return slider;
}

QWidget* create_progress_bar(ControlImpl&, const ControlSpec& spec, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // Here too the range comes first: a progress bar ignores a value outside its range, so a
    // position above Qt's initial 100 would be dropped.
    bar->setRange(spec.range_min, spec.range_max);
    bar->setValue(spec.position);
    bar->setTextVisible(false);
    return bar;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::Slider, create_slider, nullptr, nullptr,
     event_bit(ControlEvent::PositionChanged)},
    {ControlKind::ProgressBar, create_progress_bar},
};

} // namespace

std::span<const ControlKindOps> range_kinds() {
    return kinds;
}

} // namespace detail

int RangeControl::minimum() const {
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
    switch (impl_->kind) {
    case ControlKind::Slider:
        return detail::widget_as<QSlider>(impl_)->value();
    case ControlKind::ProgressBar:
        return detail::widget_as<QProgressBar>(impl_)->value();
    default: // an up-down box's position is the number its text starts with
        return static_cast<int>(leading_integer(text()));
    }
}

// A value out of range fares differently by kind: the slider clamps it, the progress bar keeps its
// old value, and an up-down box gets the number as text without a range check here.
void RangeControl::set_position(int position) {
    switch (impl_->kind) {
    case ControlKind::Slider:
        detail::widget_as<QSlider>(impl_)->setValue(position);
        break;
    case ControlKind::ProgressBar:
        detail::widget_as<QProgressBar>(impl_)->setValue(position);
        break;
    default:
        set_text(to_text(position));
    }
}

// The kind is tested before the cast, as only an up-down box has an UpDownBox behind it. Other
// kinds ignore the call.
void RangeControl::step(int steps) {
    if (impl_->kind == ControlKind::UpDownEditBox)
        detail::widget_as<detail::UpDownBox>(impl_)->step(steps);
}

} // namespace rt
