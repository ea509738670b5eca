// Buttons, super buttons and check boxes. All raise Click; only check boxes keep a state.
#pragma once

#include "runtime/control.h"

namespace rt {

class CheckBox : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::CheckBox};
    bool checked() const;
    void set_checked(bool checked);
};

} // namespace rt
