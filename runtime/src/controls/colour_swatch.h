// A button that shows a colour and lets the user pick another.
#pragma once

#include "runtime/layout.h"

#include <QPushButton>
#include <functional>

namespace rt::detail {

class ColourSwatch : public QPushButton {
  public:
    explicit ColourSwatch(QWidget* parent);
    Colour colour() const { return colour_; }
    void set_colour(Colour colour);
    std::function<void()> on_changed;

  private:
    Colour colour_;
};

} // namespace rt::detail
