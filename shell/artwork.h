// Pictures and sounds the program draws and synthesises itself.
#pragma once

#include <cstdint>
#include <vector>

namespace shell {

// The 16 x 16 window icon (a blueberry), RGBA row by row.
std::vector<std::uint8_t> window_icon_rgba();
constexpr int window_icon_size = 16;

// A short marimba-like note for top category button `index` (0-14), rising along a pentatonic
// scale from left to right: a RIFF/WAVE file, PCM mono 16-bit at 22,050 Hz.
std::vector<std::uint8_t> category_button_sound(int index);

} // namespace shell
