// The main window's controls and the FLV window following the main window's size and place.
#pragma once

namespace rt {
class Window;
}

namespace playback {

// The smallest outer size the user can give the main window: the design size. The category
// bar (right edge 776), the text panel's toolbar (580 wide inside a panel of W - 195) and the
// topic panel (bottom at 502, above the slider at H - 50) keep fixed sizes and need all of it.
constexpr int main_window_minimum_width = 790;
constexpr int main_window_minimum_height = 560;

// Size-changed handler: the players, panels, list, toolbar and slider follow the window.
void on_main_window_resized();
// Position-changed handler: the FLV window follows the window.
void on_main_window_moved();
// Places the FLV window and its view when the window was ever loaded, shown or hidden;
// creates nothing.
void place_flv_player(int left, int top, int width, int height);

void bind_window_geometry(rt::Window& window);

} // namespace playback
