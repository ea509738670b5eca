// The master volume and the volume slider 滑块条1.
#pragma once

namespace playback {

// Opens the master volume control and places the slider from the current level.
void init_volume();

} // namespace playback
