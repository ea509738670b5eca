// Seams for tests of skins: what the windows look like after a skin was put on them.
#pragma once

#include "runtime/control.h"
#include "runtime/layout.h"

#include <string>
#include <vector>

namespace rt::testing {

// The style sheet the application carries (UTF-8); empty before any skin.
std::string applied_style_sheet();
// The control as it paints itself now, pixel by pixel.
struct ControlPicture {
    int width = 0, height = 0;
    std::vector<Colour> pixels; // row by row
    Colour at(int x, int y) const { return pixels.at(static_cast<size_t>(y * width + x)); }
};
ControlPicture control_picture(Control control);

} // namespace rt::testing
