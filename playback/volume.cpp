#include "volume.h"

#include "playback_state.h"
#include "runtime/events.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

#include <algorithm>

namespace playback {
namespace {

using namespace rt::literals;

constexpr int slider_minimum = 1;
constexpr int slider_maximum = 100;

// Placing the slider is not a move by the user: it must not write the level it was placed from.
bool placing_slider = false;

void on_slider_moved() {
    if (placing_slider)
        return;
    rt::Window& window = shell::main_window();
    const int position = window.find<rt::RangeControl>("滑块条1"_gbk).position();
    const int level = volume_for_position(position, playback_state().volume_maximum);
    // A refused write leaves the slider where the user put it.
    window.find<rt::MasterVolume>("系统音量1"_gbk).set_channels({level, level});
}

} // namespace

int slider_position_for(int left, int right, int maximum) {
    if (maximum <= 0)
        return slider_minimum;
    const double percentage = (static_cast<double>(left) + right) / 2 * 100 / maximum + 1;
    return std::clamp(static_cast<int>(percentage), slider_minimum, slider_maximum);
}

int volume_for_position(int position, int maximum) {
    return static_cast<int>(static_cast<double>(maximum) * position / 100);
}

bool init_volume() {
    rt::Window& window = shell::main_window();
    auto master = window.find<rt::MasterVolume>("系统音量1"_gbk);
    if (!master.open()) {
        rt::message_box("主音量控制打开失败!"_gbk, "错误"_gbk);
        rt::end_process(0);
        return false;
    }
    PlaybackState& state = playback_state();
    state.volume_maximum = master.maximum();
    // An unreadable level places the slider as if both channels were silent.
    const rt::ChannelVolumes levels = master.channels().value_or(rt::ChannelVolumes{});
    state.volume_left = levels.left;
    state.volume_right = levels.right;
    placing_slider = true;
    window.find<rt::RangeControl>("滑块条1"_gbk)
        .set_position(
            slider_position_for(state.volume_left, state.volume_right, state.volume_maximum));
    placing_slider = false;
    return true;
}

void bind_volume_slider(rt::Window& window) {
    window.bind("滑块条1"_gbk, rt::ControlEvent::PositionChanged, on_slider_moved);
}

} // namespace playback
