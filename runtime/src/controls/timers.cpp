// Timers: invisible controls that raise Tick while their interval is not 0.
#include "runtime/controls/timers.h"
#include "control_kind.h"

#include <QTimer>

namespace rt {
namespace detail {
namespace {

struct TimerState : KindState {
    QTimer* timer = nullptr; // owned by the window's widget
};

QWidget* create_timer(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto state = std::make_unique<TimerState>();
    state->timer = new QTimer(parent);
    QObject::connect(state->timer, &QTimer::timeout, parent,
                     [&control] { control.fire(ControlEvent::Tick); });
    // The state must be in place before the next line, because set_interval_ms finds the QTimer
    // through it.
    control.state = std::move(state);
    Timer(&control).set_interval_ms(spec.interval_ms);
    // A timer has nothing to show, so there is no widget to hand back.
    return nullptr;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::Timer, create_timer, nullptr, nullptr, event_bit(ControlEvent::Tick)},
};

} // namespace

std::span<const ControlKindOps> timer_kinds() {
    return kinds;
}

} // namespace detail

// A stopped QTimer still remembers its last interval, so activity is checked first and a stopped
// timer reads as 0.
int Timer::interval_ms() const {
    QTimer* timer = impl_->state_as<detail::TimerState>().timer;
    return timer->isActive() ? timer->interval() : 0;
}

// Zero has to stop the timer, since a QTimer started with 0 fires on every pass of the event loop.
// Starting one that already runs begins its interval afresh.
void Timer::set_interval_ms(int interval_ms) {
    QTimer* timer = impl_->state_as<detail::TimerState>().timer;
    if (interval_ms <= 0)
        timer->stop();
    else
        timer->start(interval_ms);
}

} // namespace rt
