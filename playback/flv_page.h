// The FLV player page "index.htm" and the borderless window that shows it over the player area.
#pragma once

#include <string>
#include <string_view>

namespace rt {
class Window;
}

namespace playback {

// The page, GBK bytes, for a video address and the player's size.
std::string build_player_page(std::string_view address, int width, int height);

// Writes the page and shows it in flv_player_window, loading the window on first use.
void show_flv_page(std::string_view address, int left_offset, int top_offset, int width, int height,
                   rt::Window& owner);
// Hides the window and unloads its page; nothing when the window was never loaded.
void hide_flv_player();
bool flv_player_loaded();

} // namespace playback
