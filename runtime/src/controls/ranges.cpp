// Sliders and progress bars, and the position handle they share with up-down edit boxes.
#include "runtime/controls/ranges.h"
#include "control_kind.h"
#include "runtime/range_testing.h"
#include "up_down_box.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QSlider>

namespace rt {
namespace detail {
namespace {

constexpr int speaker_mark_width = 18;

// A small speaker that stands just left of its slider and follows it: moved, resized, shown
// and hidden with it, so that the window's size rules need to know only the slider.
class SpeakerMark : public QWidget {
  public:
    explicit SpeakerMark(QSlider* slider) : QWidget(slider->parentWidget()), slider_(slider) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        slider->installEventFilter(this);
        follow();
    }

    bool follows(const QSlider* slider) const { return slider == slider_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == slider_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
            follow();
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = slider_->palette().color(QPalette::Highlight);
        const double middle = height() / 2.0;
        QPainterPath speaker;
        speaker.moveTo(2, middle - 3);
        speaker.lineTo(6, middle - 3);
        speaker.lineTo(10, middle - 7);
        speaker.lineTo(10, middle + 7);
        speaker.lineTo(6, middle + 3);
        speaker.lineTo(2, middle + 3);
        speaker.closeSubpath();
        painter.fillPath(speaker, ink);
        painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Two waves of sound: angles in sixteenths of a degree, a quarter turn each.
        for (double radius : {3.0, 5.5})
            painter.drawArc(QRectF(10 - radius, middle - radius, 2 * radius, 2 * radius), -45 * 16,
                            90 * 16);
    }

  private:
    void follow() {
        setGeometry(slider_->x() - speaker_mark_width, slider_->y(), speaker_mark_width,
                    slider_->height());
        setVisible(slider_->isVisibleTo(parentWidget()));
    }

    QSlider* slider_;
};

QWidget* create_slider(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(spec.range_min, spec.range_max);
    slider->setPageStep(spec.page_step);
    slider->setSingleStep(spec.line_step);
    slider->setValue(spec.position);
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [&control](int) { control.fire(ControlEvent::PositionChanged); });
    if (spec.speaker_mark && parent)
        new SpeakerMark(slider);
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

namespace rt::testing {

SpeakerMarkFace speaker_mark(RangeControl slider) {
    auto* widget = detail::widget_as<QSlider>(slider.impl());
    for (QObject* child : widget->parentWidget()->children())
        if (auto* mark = dynamic_cast<detail::SpeakerMark*>(child); mark && mark->follows(widget))
            return {true,          mark->x(),      mark->y(),
                    mark->width(), mark->height(), mark->isVisibleTo(mark->parentWidget())};
    return {};
}

} // namespace rt::testing
