// The multi-line edit box as a reading view: its font and its colours.
#pragma once

#include "runtime/control.h"

#include <string>

namespace rt {

struct Font {
    std::string face; // GBK, as the program names it ("宋体")
    int points = 9;
    bool bold = false;
    bool operator==(const Font&) const = default;
};

class TextBox : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::MultiLineEditBox};

    // The face is kept by name; a face the system lacks is drawn with an installed face of the
    // same style (the classic Chinese book faces with a CJK serif face).
    void set_font(const Font& font);
    Font font() const;
    // The colours show at once, on the text already in the box too, and stand above the
    // skin's rules for the kind.
    Colour text_colour() const;
    void set_text_colour(Colour colour);
    Colour background_colour() const;
    void set_background_colour(Colour colour);
};

} // namespace rt
