#include "settings_file.h"

#include "lock/lock_words.h"
#include "lock_link.h"
#include "lock_settings_copy.h"
#include "panel_mirror.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

namespace parental {
namespace {

using namespace rt::literals;

// The words for what the lock said to a save, or none for "OK".
std::optional<std::string> refusal_of(const std::optional<std::string>& reply) {
    if (!reply)
        return lock_is_guard() ? "家长守护没有运行，设置没有保存"_gbk : "设置没能保存"_gbk;
    if (*reply == "OK")
        return std::nullopt;
    if (*reply == "NO locked")
        return "设置打开太久了，请重新输入密码"_gbk;
    if (*reply == "NO default")
        return "请先设置自己的家长密码（输入两次），限制才能保存"_gbk;
    if (*reply == "NO order")
        return "开始时间不能大于结束时间"_gbk;
    if (reply->starts_with("NO bad "))
        return "这项设置不能保存："_gbk + reply->substr(7);
    return "设置没能保存"_gbk;
}

} // namespace

std::string settings_file_path() {
    return rt::program_directory() + "\\peizi.ini";
}

void load_parental_settings() {
    refresh_lock_settings();
    show_settings_on_panel(lock_settings());
}

bool save_parental_settings() {
    rt::Window& window = shell::main_window();
    const lock::LockSettings shown = settings_on_panel();
    if (lock::start_after_end(shown.window())) {
        rt::message_box("开始时间不能大于结束时间"_gbk);
        return false;
    }
    // A new password first: restrictions hold only behind a password of the parent's own.
    const std::string typed = window.control(control_of(lock::password)).text();
    if (!typed.empty()) {
        const std::optional<std::string> reply = ask_lock("PASSWORD " + lock::words_hex(typed));
        if (reply != "OK") {
            rt::message_box(reply == "NO locked" ? *refusal_of(reply)
                                                 : "没能保存新密码，设置没有保存"_gbk);
            return false;
        }
    }
    const std::optional<std::string> reply =
        ask_lock("SAVE " + lock::words_hex(settings_save_lines(shown)));
    refresh_lock_settings();
    if (const std::optional<std::string> refused = refusal_of(reply)) {
        rt::message_box(*refused);
        return false;
    }
    window.control("分组框6"_gbk).hide();
    return true;
}

} // namespace parental
