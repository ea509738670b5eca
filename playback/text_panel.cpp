#include "text_panel.h"

#include "parental/lock_settings_copy.h"

#include "playback_state.h"
#include "runtime/speech.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

#include <cstdlib>

namespace playback {
namespace {

using namespace rt::literals;

rt::TextBox text_box(rt::Window& window) {
    return window.find<rt::TextBox>("超级编辑框1"_gbk);
}

void assign_reading_font(rt::Window& window) {
    const ReadingFont& font = playback_state().reading_font;
    text_box(window).set_font({font.face_name, font.size, font.bold != 0});
}

void on_size_chosen() {
    rt::Window& window = shell::main_window();
    const std::string item = window.find<rt::ComboBox>("组合框1"_gbk).text();
    // A text that is no number gives 0, as the conversion of any text does.
    playback_state().reading_font.size = static_cast<int>(std::strtod(item.c_str(), nullptr));
    assign_reading_font(window);
}

void on_weight_chosen() {
    rt::Window& window = shell::main_window();
    const bool bold = window.find<rt::ComboBox>("组合框2"_gbk).selected() == 1;
    playback_state().reading_font.bold = bold ? 1 : 0;
    assign_reading_font(window);
}

void on_text_colour_chosen() {
    rt::Window& window = shell::main_window();
    text_box(window).set_text_colour(window.find<rt::ColourPicker>("颜色选择器1"_gbk).colour());
}

void on_background_colour_chosen() {
    rt::Window& window = shell::main_window();
    text_box(window).set_background_colour(
        window.find<rt::ColourPicker>("颜色选择器2"_gbk).colour());
}

// The reading itself follows the buttons: play starts the text from its beginning when nothing
// is being read, pause holds it, and both continue and play go on where it was held (or start
// the text again when the reading ended in between, as a newly loaded entry ends it); stop ends
// it.
void read_text_box(rt::Window& window) {
    rt::speech::read_aloud(text_box(window).text());
}

void continue_reading(rt::Window& window) {
    playback_state().reading_paused = 0;
    window.control("暂停按钮"_gbk).set_text("暂停"_gbk);
    if (rt::speech::state() == rt::speech::ReadingState::Paused)
        rt::speech::resume();
    else if (rt::speech::state() == rt::speech::ReadingState::Idle)
        read_text_box(window);
}

void on_play() {
    rt::Window& window = shell::main_window();
    window.control("暂停按钮"_gbk).set_enabled(true);
    if (playback_state().reading_paused == 1)
        continue_reading(window);
    else if (rt::speech::state() == rt::speech::ReadingState::Idle)
        read_text_box(window);
}

// Play stays enabled while the reading is held: a child presses 播放 to go on at least as
// often as 继续.
void on_pause() {
    rt::Window& window = shell::main_window();
    if (playback_state().reading_paused == 1) {
        continue_reading(window);
        return;
    }
    window.control("暂停按钮"_gbk).set_text("继续"_gbk);
    playback_state().reading_paused = 1;
    rt::speech::pause();
}

void on_stop() {
    rt::Window& window = shell::main_window();
    window.control("播放按钮"_gbk).set_enabled(true);
    playback_state().reading_paused = 0;
    rt::Control pause_button = window.control("暂停按钮"_gbk);
    pause_button.set_text("暂停"_gbk);
    pause_button.set_enabled(false);
    rt::speech::stop();
}

// The parent's "语音播报分类" asks for the name of each selected entry to be read out.
void on_entry_selected() {
    rt::Window& window = shell::main_window();
    if (!parental::lock_settings().flag(lock::voice))
        return;
    auto list = window.find<rt::ListView>("超级列表框1"_gbk);
    const int row = list.current_row();
    if (row < 0)
        return;
    const std::string name = announced_name(list.cell(row, 1));
    if (!name.empty())
        rt::speech::read_aloud(name);
}

} // namespace

std::string announced_name(std::string_view address) {
    const size_t slash = rt::find_last_character_of(address, "\\/");
    std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::string(name);
}

void stop_reading_aloud() {
    rt::speech::stop();
}

void bind_text_panel(rt::Window& window) {
    window.bind("组合框1"_gbk, rt::ControlEvent::SelectionChanged, on_size_chosen);
    window.bind("组合框2"_gbk, rt::ControlEvent::SelectionChanged, on_weight_chosen);
    window.bind("颜色选择器1"_gbk, rt::ControlEvent::ColourChanged, on_text_colour_chosen);
    window.bind("颜色选择器2"_gbk, rt::ControlEvent::ColourChanged, on_background_colour_chosen);
    window.bind("播放按钮"_gbk, rt::ControlEvent::Click, on_play);
    window.bind("暂停按钮"_gbk, rt::ControlEvent::Click, on_pause);
    window.bind("停止按钮"_gbk, rt::ControlEvent::Click, on_stop);
    window.bind("超级列表框1"_gbk, rt::ControlEvent::CurrentRowChanged, on_entry_selected);
}

} // namespace playback
