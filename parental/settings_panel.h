// The password prompt 分组框7 and the settings panel 分组框6. The lock checks the password (with
// its wait after wrong tries) and opens a session on the program's connection; the panel works
// in it until it closes.
#pragma once

#include <string>

namespace rt {
class Window;
}

namespace parental {

void bind_settings_panel(rt::Window& window);

// The FLV window floats over the stage, where the prompt and the panel open: the entry hands in
// playback's step that puts it away when the parent presses "设置".
using UncoverAction = void (*)();
void set_uncover_action(UncoverAction action);

void open_password_prompt();    // 按钮3
void check_parental_password(); // 按钮7
// 按钮5: saves when the new password (if any) was typed the same twice.
void save_settings_from_panel();
void close_settings_panel(); // 按钮6 and the close mark 标签7

// Until the parent has a password of their own, a word over the stage points at "设置"; it
// stands aside while the prompt or the panel is open. Shows or hides it as things stand.
void show_password_hint_if_due();
std::string password_hint_words();

// What the notice over the stage says, for a few seconds, once a save has closed the panel.
std::string settings_saved_words();
constexpr int settings_saved_notice_seconds = 3;

// The line beside "到点以后" that says what the chosen end does (GBK).
std::string end_choice_words(bool stop_at_end, int minutes);

} // namespace parental
