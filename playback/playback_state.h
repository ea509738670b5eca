// The playback's share of the program-wide values.
#pragma once

#include <memory>
#include <string>

namespace rt {
class Window;
}

namespace playback {

// Where the FLV window stands relative to its owner, and its size; written by every
// show_flv_page and read by the window's creation handler and by the geometry handlers.
struct FlvPlayerGeometry {
    int left_offset = 0;
    int top_offset = 0;
    int width = 0;
    int height = 0;
    rt::Window* owner = nullptr;
};

struct PlaybackState {
    // The file name of the entry activated last, without directory.
    std::string current_file_name;
    FlvPlayerGeometry flv_player_geometry;
    // Loaded on the first FLV play, then kept until exit.
    std::unique_ptr<rt::Window> flv_player_window;
};

PlaybackState& playback_state();
// Back to the initial values (program start, and tests); unloads the FLV window.
void reset_playback_state();

} // namespace playback
