// Colour pickers and hyperlinks.
#pragma once

#include "runtime/control.h"

namespace rt {

class ColourPicker : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::ColourPicker};
    // The text panel reads this on ColourChanged and passes it straight to the text box.
    Colour colour() const;
    void set_colour(Colour colour);
};

class Hyperlink : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::Hyperlink};
    // Returned by value, so the string may outlive the window.
    std::string address() const;
};

} // namespace rt
