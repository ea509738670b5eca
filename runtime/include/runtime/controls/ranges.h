// Controls with a position within a range: sliders, progress bars and up-down edit boxes.
#pragma once

#include "runtime/control.h"

namespace rt {

class RangeControl : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::Slider, ControlKind::ProgressBar,
                                            ControlKind::UpDownEditBox};
    int minimum() const;
    int maximum() const;
    int page_step() const;
    int line_step() const;
    int position() const;
    void set_position(int position);
    // Up-down boxes: one arrow step up (+1) or down (-1), kept within the range.
    void step(int steps);
};

} // namespace rt
