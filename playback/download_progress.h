// What downloads for next time, as a thin line under the stage: how far the running downloads
// are, and a word when one failed. The content list's columns stay as they are.
#pragma once

namespace rt {
class Window;
}

namespace playback {

// A download was started: the line watches until none runs.
void watch_downloads();
// One look at the running downloads (the timer's tick; tests call it directly).
void show_download_progress();
void bind_download_progress(rt::Window& window);

} // namespace playback
