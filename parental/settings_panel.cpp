#include "settings_panel.h"

#include "build_settings.h"
#include "default_password_hash.h"
#include "end_of_play.h"
#include "guard_link.h"
#include "guard_settings_sync.h"
#include "more_time.h"
#include "parents_page.h"
#include "password.h"
#include "password_backoff.h"
#include "play_budget.h"
#include "runtime/ini.h"
#include "runtime/message_box.h"
#include "runtime/notice.h"
#include "runtime/pointing_notice.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "settings_file.h"
#include "shell/main_window.h"
#include "time_boxes.h"

namespace parental {
namespace {
using namespace rt::literals;

std::string default_password() {
    return rt::utf8_to_gbk(build_settings::default_parental_password);
}

// Whether the stored password is still the one every copy of the program starts with. The
// build's own hash of it is recognised at once; any other stored value costs one hash check.
bool default_password_stored() {
    const std::string stored = stored_parental_password();
    if (stored.empty())
        return false; // no settings file: an empty entry opens, the default does not
    return stored == default_password() ||
           stored == build_settings::default_parental_password_hash ||
           password_matches(stored, default_password());
}

UncoverAction uncover_action = nullptr;

// "30秒", "2分钟": a wait as the parent reads it.
std::string wait_text(std::int64_t seconds) {
    if (seconds < 60)
        return std::to_string(seconds) + "秒"_gbk;
    return std::to_string((seconds + 59) / 60) + "分钟"_gbk;
}

// Whether the panel, as it stands, keeps the child from anything the defaults allow: a closed
// category, a narrower window, an unticked weekday, a budget, or stopping play at its end.
bool panel_restricts_play(const rt::Window& window) {
    for (int box = 1; box <= 24; ++box)
        if (box != 17 && !window.find<rt::CheckBox>("选择框"_gbk + std::to_string(box)).checked())
            return true;
    const TimeWindow times = read_time_window(window);
    if (seconds_of_day(times.start_hour, times.start_minute, times.start_second) > 0 ||
        seconds_of_day(times.end_hour, times.end_minute, times.end_second) < 86400)
        return true;
    return any_budget() || day_limit_minutes() > 0 || read_end_of_play_options(window).stop_at_end;
}

// The minutes before play stops mean something only while "分钟后停止" is chosen: with
// "让当前内容播完" the box is disabled, keeping its value for when the parent changes back.
void show_grace_box_state() {
    rt::Window& window = shell::main_window();
    window.control("编辑框14"_gbk).set_enabled(read_end_of_play_options(window).stop_at_end);
}

} // namespace

std::string password_hint_words() {
    return "家长请先设置自己的密码"_gbk;
}

void show_password_hint_if_due() {
    rt::Window& window = shell::main_window();
    const bool default_kept =
        guard_installed() ? guard_keeps_default_password() : default_password_stored();
    const bool parent_busy =
        window.control("分组框7"_gbk).visible() || window.control("分组框6"_gbk).visible();
    if (default_kept && !parent_busy)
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
    window.control("标签9"_gbk)
        .set_text(default_password_stored() ? "默认密码："_gbk + default_password()
                                            : std::string());
    window.control("分组框7"_gbk).show();
    show_password_hint_if_due(); // stands aside while the prompt is open
    // Typing goes into the prompt at once; Return checks it, Escape puts it away.
    window.control("编辑框10"_gbk).set_focus();
}

// The password checked by the guard, which keeps it, its back-off and the session the panel
// then works in.
void check_password_with_guard() {
    rt::Window& window = shell::main_window();
    const std::string entry = window.control("编辑框10"_gbk).text();
    window.control("分组框7"_gbk).hide();
    const std::optional<std::string> reply = ask_guard("UNLOCK " + guard_hex(entry));
    const std::optional<int> more_time_for = take_pending_more_time();
    if (!reply) {
        rt::message_box("家长守护没有运行，请联系管理员"_gbk);
        return;
    }
    if (reply->starts_with("WAIT ")) {
        rt::message_box("密码输错太多次了，请"_gbk + wait_text(std::atoll(reply->c_str() + 5)) +
                        "以后再试"_gbk);
        return;
    }
    if (!reply->starts_with("OK")) {
        rt::message_box("密码不对，找回密码请联系"_gbk +
                        rt::utf8_to_gbk(build_settings::password_recovery_contact));
        return;
    }
    if (more_time_for) {
        // Opened from a refusal: the minutes, then the guard locks again; no panel.
        offer_more_time(*more_time_for);
        ask_guard("LOCK");
        return;
    }
    load_parental_settings(); // the keys that are the program's own
    take_settings_from_guard();
    window.control("编辑框12"_gbk).set_text("");
    window.control("分组框6"_gbk).show();
    rt::Control notice = window.control("标签11"_gbk);
    const bool reset = *reply == "OK reset";
    notice.set_text(reset ? "管理员已把家长密码恢复为默认密码，请设置自己的密码，输入两次"_gbk
                          : "请设置自己的家长密码，输入两次"_gbk);
    notice.set_visible(reset || entry == default_password());
}

void check_parental_password() {
    if (guard_installed()) {
        check_password_with_guard();
        return;
    }
    rt::Window& window = shell::main_window();
    // After a run of wrong tries the prompt checks nothing until the wait is over: a child
    // cannot try every six digits.
    const std::optional<int> more_time_for = take_pending_more_time();
    if (const std::optional<std::int64_t> wait = password_wait_left()) {
        rt::message_box("密码输错太多次了，请"_gbk + wait_text(*wait) + "以后再试"_gbk);
        window.control("分组框7"_gbk).hide();
        show_password_hint_if_due();
        return;
    }
    // Read afresh on every press: the file may have changed since the last one.
    std::string stored = stored_parental_password();
    std::string entry = window.control("编辑框10"_gbk).text();
    if (password_matches(stored, entry)) {
        note_right_password();
        if (more_time_for) {
            // Opened from a refusal: the minutes, and no panel.
            window.control("分组框7"_gbk).hide();
            show_password_hint_if_due();
            offer_more_time(*more_time_for);
            return;
        }
        load_parental_settings();
        show_grace_box_state();
        window.control("编辑框12"_gbk).set_text("");
        window.control("分组框6"_gbk).show();
        window.control("分组框7"_gbk).hide();
        // Opened with the default password, which is still the stored one: lead the parent to
        // a password of their own.
        rt::Control notice = window.control("标签11"_gbk);
        notice.set_text("请设置自己的家长密码，输入两次"_gbk);
        notice.set_visible(entry == default_password());
        // The keys act on the panel from here: Return saves, Escape closes.
        if (entry == default_password())
            window.control("编辑框7"_gbk).set_focus();
        else
            window.control("分组框6"_gbk).set_focus();
        return;
    }
    note_wrong_password_try();
    rt::message_box("密码不对，找回密码请联系"_gbk +
                    rt::utf8_to_gbk(build_settings::password_recovery_contact));
    window.control("分组框7"_gbk).hide();
    show_password_hint_if_due();
}

void save_settings_from_panel() {
    rt::Window& window = shell::main_window();
    // A typo in a new password would lock the parent out: it must be typed the same twice.
    if (window.control("编辑框7"_gbk).text() != window.control("编辑框12"_gbk).text()) {
        rt::message_box("两次输入的密码不一样，设置没有保存"_gbk);
        return;
    }
    // The default password is printed on the prompt for anyone to read: what restricts play
    // holds only behind a password of the parent's own.
    const std::string typed = window.control("编辑框7"_gbk).text();
    const bool guarded = guard_installed();
    const bool default_kept = guarded ? guard_keeps_default_password() : default_password_stored();
    const bool keeps_default = typed.empty() ? default_kept : typed == default_password();
    if (keeps_default && panel_restricts_play(window)) {
        rt::message_box("请先设置自己的家长密码（输入两次），限制才能保存"_gbk);
        return;
    }
    // The guard keeps the settings; the settings file mirrors them for the program's own keys.
    if (guarded && !start_after_end(read_time_window(window))) {
        if (const std::string refused = send_settings_to_guard(); !refused.empty()) {
            rt::message_box(refused);
            return;
        }
    }
    save_parental_settings();
    if (!window.control("分组框6"_gbk).visible()) {
        // The panel goes away: a word over the stage says the settings were kept.
        rt::show_notice(window.control("Flash播放器1"_gbk), settings_saved_words(),
                        settings_saved_notice_seconds);
        close_parents_page();
        if (guarded)
            ask_guard("LOCK");
        window.control("编辑框7"_gbk).set_text("");
        window.control("编辑框12"_gbk).set_text("");
        window.control("标签11"_gbk).hide();
    }
    show_password_hint_if_due();
}

void close_settings_panel() {
    shell::main_window().control("分组框6"_gbk).hide();
    close_parents_page();
    if (guard_installed())
        ask_guard("LOCK");
    show_password_hint_if_due();
}

void bind_settings_panel(rt::Window& window) {
    window.bind("按钮3"_gbk, rt::ControlEvent::Click, open_password_prompt);
    window.bind("按钮7"_gbk, rt::ControlEvent::Click, check_parental_password);
    window.bind("按钮5"_gbk, rt::ControlEvent::Click, save_settings_from_panel);
    window.bind("按钮6"_gbk, rt::ControlEvent::Click, close_settings_panel);
    window.bind("标签7"_gbk, rt::ControlEvent::LeftButtonPressed, close_settings_panel);
    window.bind("组合框3"_gbk, rt::ControlEvent::SelectionChanged, show_grace_box_state);
    show_grace_box_state();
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
