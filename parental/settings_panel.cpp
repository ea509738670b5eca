#include "settings_panel.h"

#include "build_settings.h"
#include "lock/lock_words.h"
#include "lock_link.h"
#include "lock_settings_copy.h"
#include "more_time.h"
#include "panel_mirror.h"
#include "parents_page.h"
#include "runtime/message_box.h"
#include "runtime/notice.h"
#include "runtime/pointing_notice.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "settings_file.h"
#include "shell/main_window.h"

#include <algorithm>
#include <cstdlib>

namespace parental {
namespace {
using namespace rt::literals;

std::string default_password() {
    return rt::utf8_to_gbk(build_settings::default_parental_password);
}

UncoverAction uncover_action = nullptr;

// "30秒", "2分钟": a wait as the parent reads it.
std::string wait_text(std::int64_t seconds) {
    if (seconds < 60)
        return std::to_string(seconds) + "秒"_gbk;
    return std::to_string((seconds + 59) / 60) + "分钟"_gbk;
}

// The line beside "到点以后" follows the choice and its minutes as the parent sets them.
void show_end_choice() {
    rt::Window& window = shell::main_window();
    const bool stop = window.find<rt::ComboBox>(control_of(lock::stop_at_end)).selected() == 1;
    const int minutes = static_cast<int>(
        lock::time_box_number(window.control(control_of(lock::grace_minutes)).text()));
    window.control("标签20"_gbk).set_text(end_choice_words(stop, minutes));
}

void wrong_password_said() {
    rt::message_box("密码不对，找回密码请联系"_gbk +
                    rt::utf8_to_gbk(build_settings::password_recovery_contact));
}

// The panel, shown with the lock's settings once the password opened the session.
void show_panel(bool reset, const std::string& entry) {
    rt::Window& window = shell::main_window();
    load_parental_settings();
    show_end_choice();
    window.control("编辑框12"_gbk).set_text("");
    window.control("分组框6"_gbk).show();
    // Opened with the default password, which is still the stored one, or after an
    // administrator's reset: lead the parent to a password of their own.
    rt::Control notice = window.control("标签11"_gbk);
    notice.set_text(reset ? "管理员已把家长密码恢复为默认密码，请设置自己的密码，输入两次"_gbk
                          : "请设置自己的家长密码，输入两次"_gbk);
    const bool lead = reset || entry == default_password();
    notice.set_visible(lead);
    // The keys act on the panel from here: Return saves, Escape closes.
    if (lead)
        window.control("编辑框7"_gbk).set_focus();
    else
        window.control("分组框6"_gbk).set_focus();
}

} // namespace

std::string end_choice_words(bool stop_at_end, int minutes) {
    if (stop_at_end)
        return "到点"_gbk + std::to_string(minutes) + "分钟后停止，不管在播什么"_gbk;
    return "音视频播完为止；动画、网页和文字到点"_gbk + std::to_string(std::max(minutes, 1)) +
           "分钟后停止"_gbk;
}

std::string password_hint_words() {
    return "家长请先设置自己的密码"_gbk;
}

void show_password_hint_if_due() {
    rt::Window& window = shell::main_window();
    const bool parent_busy =
        window.control("分组框7"_gbk).visible() || window.control("分组框6"_gbk).visible();
    if (lock_keeps_default_password() && !parent_busy)
        rt::show_pointing_notice(window.control("Flash播放器1"_gbk), window.control("按钮3"_gbk),
                                 password_hint_words());
    else
        rt::hide_pointing_notice();
}

std::string settings_saved_words() {
    return "设置已保存"_gbk;
}

void set_uncover_action(UncoverAction action) {
    uncover_action = action;
}

void open_password_prompt() {
    rt::Window& window = shell::main_window();
    forget_pending_more_time(); // opened for the panel, unless the refusal that opened it says
    if (uncover_action)
        uncover_action();
    window.control("编辑框10"_gbk).set_text("");
    // The default password is shown for a first use only: once the parent has a password of
    // their own, a child who reads digits learns nothing here.
    refresh_lock_settings();
    window.control("标签9"_gbk)
        .set_text(lock_keeps_default_password() ? "默认密码："_gbk + default_password()
                                                : std::string());
    window.control("分组框7"_gbk).show();
    show_password_hint_if_due(); // stands aside while the prompt is open
    // Typing goes into the prompt at once; Return checks it, Escape puts it away.
    window.control("编辑框10"_gbk).set_focus();
}

void check_parental_password() {
    rt::Window& window = shell::main_window();
    const std::string entry = window.control("编辑框10"_gbk).text();
    window.control("分组框7"_gbk).hide();
    const std::optional<int> more_time_for = take_pending_more_time();
    const std::optional<std::string> reply = ask_lock("UNLOCK " + lock::words_hex(entry));
    if (!reply)
        rt::message_box("家长守护没有运行，请联系管理员"_gbk);
    else if (reply->starts_with("WAIT "))
        rt::message_box("密码输错太多次了，请"_gbk + wait_text(std::atoll(reply->c_str() + 5)) +
                        "以后再试"_gbk);
    else if (*reply == "NO busy")
        rt::message_box("家长守护正忙，请等一下再试"_gbk);
    else if (!reply->starts_with("OK"))
        wrong_password_said();
    else if (more_time_for) {
        // Opened from a refusal: the minutes, then the lock is locked again; no panel.
        offer_more_time(*more_time_for);
        ask_lock("LOCK");
    } else {
        show_panel(*reply == "OK reset", entry);
    }
    show_password_hint_if_due();
}

void save_settings_from_panel() {
    rt::Window& window = shell::main_window();
    // A typo in a new password would lock the parent out: it must be typed the same twice.
    if (window.control("编辑框7"_gbk).text() != window.control("编辑框12"_gbk).text()) {
        rt::message_box("两次输入的密码不一样，设置没有保存"_gbk);
        return;
    }
    if (save_parental_settings()) {
        // The panel goes away: a word over the stage says the settings were kept.
        rt::show_notice(window.control("Flash播放器1"_gbk), settings_saved_words(),
                        settings_saved_notice_seconds);
        close_parents_page();
        ask_lock("LOCK");
        window.control("编辑框7"_gbk).set_text("");
        window.control("编辑框12"_gbk).set_text("");
        window.control("标签11"_gbk).hide();
    }
    show_password_hint_if_due();
}

void close_settings_panel() {
    shell::main_window().control("分组框6"_gbk).hide();
    close_parents_page();
    ask_lock("LOCK");
    show_password_hint_if_due();
}

void bind_settings_panel(rt::Window& window) {
    window.bind("按钮3"_gbk, rt::ControlEvent::Click, open_password_prompt);
    window.bind("按钮7"_gbk, rt::ControlEvent::Click, check_parental_password);
    window.bind("按钮5"_gbk, rt::ControlEvent::Click, save_settings_from_panel);
    window.bind("按钮6"_gbk, rt::ControlEvent::Click, close_settings_panel);
    window.bind("标签7"_gbk, rt::ControlEvent::LeftButtonPressed, close_settings_panel);
    window.bind(control_of(lock::stop_at_end), rt::ControlEvent::SelectionChanged, show_end_choice);
    window.bind(control_of(lock::grace_minutes), rt::ControlEvent::PositionChanged,
                show_end_choice);
    show_end_choice();
    // Return is each panel's default button, Escape its way out, as in a dialog.
    window.bind("分组框7"_gbk, rt::ControlEvent::ReturnPressed, check_parental_password);
    window.bind("分组框7"_gbk, rt::ControlEvent::EscapePressed, [] {
        forget_pending_more_time();
        shell::main_window().control("分组框7"_gbk).hide();
        show_password_hint_if_due();
    });
    window.bind("分组框6"_gbk, rt::ControlEvent::ReturnPressed, save_settings_from_panel);
    window.bind("分组框6"_gbk, rt::ControlEvent::EscapePressed, close_settings_panel);
}

} // namespace parental
