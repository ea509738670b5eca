// The playback's share of the program-wide values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

// "宋体", GBK.
std::string default_reading_face_name();

// The font record of the text-reading view; angle, italic, underline and strike-out stay 0.
struct ReadingFont {
    int angle = 0;
    int bold = 0;
    int italic = 0;
    int underline = 0;
    int strike_out = 0;
    int size = 9;
    std::string face_name = default_reading_face_name(); // GBK
};

struct PlaybackState {
    // The file name of the entry activated last, without directory.
    std::string current_file_name;
    // The entry the media player was given last and the category it counts for: its play
    // button after the end or a stop asks for it again.
    std::string media_entry_name;
    int media_entry_category = 0;
    FlvPlayerGeometry flv_player_geometry;
    // The video the FLV window plays: how long its file says it runs, and when it began
    // (rt::awake_ms()); none while it plays nothing with a length of its own.
    std::optional<std::int64_t> flv_length_ms;
    std::int64_t flv_started_ms = 0;
    // Loaded on the first FLV play, then kept until exit.
    std::unique_ptr<rt::Window> flv_player_window;
    // Assigned whole to the text box on every size or weight choice.
    ReadingFont reading_font;
    // 1 while the pause button offers "继续".
    int reading_paused = 0;
    // Written once at start-up by init_volume; the slider's percentages are of the maximum.
    int volume_maximum = 0;
    int volume_left = 0;
    int volume_right = 0;
};

PlaybackState& playback_state();
// Back to the initial values (program start, and tests); unloads the FLV window.
void reset_playback_state();

} // namespace playback
