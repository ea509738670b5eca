#include "window_geometry.h"

#include "playback_state.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

namespace playback {
namespace {

using namespace rt::literals;

enum class Property { Left, Top, Width, Height };

// A property set from the window's outer width or height less a margin.
struct SizeRule {
    const char* control; // UTF-8 name
    Property property;
    bool from_width; // else from the height
    int margin;
};

// Applied in this order on every size change; the FLV window is placed between the Flash
// player and the content list. The download line and its word keep under the stage, the line
// as wide as the stage.
constexpr SizeRule rules_before_flv[] = {
    {"播放器", Property::Width, true, 195},
    {"播放器", Property::Height, false, 90},
    {"Flash播放器1", Property::Width, true, 195},
    {"Flash播放器1", Property::Height, false, 90},
};

constexpr SizeRule rules_after_flv[] = {
    {"超级列表框1", Property::Left, true, 180},     {"超级列表框1", Property::Height, false, 132},
    {"分组框3", Property::Left, true, 180},         {"分组框4", Property::Width, true, 195},
    {"分组框4", Property::Height, false, 90},       {"超级编辑框1", Property::Width, true, 210},
    {"超级编辑框1", Property::Height, false, 135},  {"图片框1", Property::Left, true, 180},
    {"进度条1", Property::Width, true, 210},        {"滑块条1", Property::Top, false, 50},
    {"滑块条1", Property::Left, true, 162},         {"分组框5", Property::Width, true, 195},
    {"分组框5", Property::Height, false, 90},       {"超文本浏览框3", Property::Width, true, 172},
    {"超文本浏览框3", Property::Height, false, 75}, {"进度条2", Property::Top, false, 30},
    {"进度条2", Property::Width, true, 195},        {"标签17", Property::Top, false, 23},
};

void apply(rt::Window& window, const SizeRule& rule) {
    // The window is read afresh for every rule.
    const int value = (rule.from_width ? window.width() : window.height()) - rule.margin;
    rt::Control control = window.control(rt::utf8_to_gbk(rule.control));
    switch (rule.property) {
    case Property::Left:
        control.set_left(value);
        break;
    case Property::Top:
        control.set_top(value);
        break;
    case Property::Width:
        control.set_width(value);
        break;
    case Property::Height:
        control.set_height(value);
        break;
    }
}

// The FLV window covers the player area from the stage's corner, as the play routine places it.
void follow_with_flv_player(rt::Window& window) {
    const rt::Control stage = window.control("Flash播放器1"_gbk);
    place_flv_player(stage.screen_left(), stage.screen_top(), window.width() - 195,
                     window.height() - 90);
}

} // namespace

void on_main_window_resized() {
    rt::Window& window = shell::main_window();
    for (const SizeRule& rule : rules_before_flv)
        apply(window, rule);
    follow_with_flv_player(window);
    for (const SizeRule& rule : rules_after_flv)
        apply(window, rule);
}

void on_main_window_moved() {
    follow_with_flv_player(shell::main_window());
}

void place_flv_player(int left, int top, int width, int height) {
    rt::Window* flv_window = playback_state().flv_player_window.get();
    if (!flv_window)
        return;
    flv_window->move_to(left, top);
    flv_window->resize_outer(width, height);
    rt::Control view = flv_window->control("超文本浏览框1"_gbk);
    view.set_width(width);
    view.set_height(height);
}

void bind_window_geometry(rt::Window& window) {
    window.set_minimum_outer_size(main_window_minimum_width, main_window_minimum_height);
    window.bind(rt::WindowEvent::Resized, on_main_window_resized);
    window.bind(rt::WindowEvent::Moved, on_main_window_moved);
}

} // namespace playback
