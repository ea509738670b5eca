// Timers: invisible controls that raise Tick.
#pragma once

#include "runtime/control.h"

namespace rt {

class Timer : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::Timer};
    int interval_ms() const;
    // 0 stops the timer; any other value (re)starts it with that period.
    void set_interval_ms(int interval_ms);
};

} // namespace rt
