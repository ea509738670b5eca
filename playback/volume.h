// The master volume and the volume slider 滑块条1.
#pragma once

namespace rt {
class Window;
}

namespace playback {

// Opens the master volume control and places the slider from the current level. When the
// control cannot be opened it tells the user, ends the process and returns false: the caller
// then returns at once.
bool init_volume();

// The slider's position as a percentage of the maximum, from the two channel levels: the
// integer part of ((left + right) / 2 * 100 / maximum + 1), clamped to the slider's 1-100.
int slider_position_for(int left, int right, int maximum);
// The level both channels get for a slider position: maximum * position / 100, truncated.
int volume_for_position(int position, int maximum);

void bind_volume_slider(rt::Window& window);

} // namespace playback
