#include "settings_file.h"

#include "build_settings.h"
#include "default_password_hash.h"
#include "password.h"
#include "play_clock.h"
#include "runtime/files.h"
#include "runtime/ini.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"
#include "time_boxes.h"

namespace parental {
namespace {

using namespace rt::literals;

enum class SettingKind { Text, Flag, Password, Choice };

struct SettingKey {
    const char* section; // UTF-8
    const char* key;     // UTF-8
    const char* control; // UTF-8 name of the panel control holding the live value
    SettingKind kind;
    // For the parent's later options: the panel's value when the file has none (a file of the
    // first version loads as it always did). Null for the first version's keys.
    const char* when_missing = nullptr;
};

// The keys in the order a save writes them: the first version's 31, then the parent's later
// options in a section of their own.
constexpr SettingKey keys[] = {
    {"运行时间", "开始时间-小时", "编辑框1", SettingKind::Text},
    {"运行时间", "开始时间-分钟", "编辑框2", SettingKind::Text},
    {"运行时间", "开始时间-秒", "编辑框3", SettingKind::Text},
    {"运行时间", "结束时间-小时", "编辑框4", SettingKind::Text},
    {"运行时间", "结束时间-分钟", "编辑框5", SettingKind::Text},
    {"运行时间", "结束时间-秒", "编辑框6", SettingKind::Text},
    {"运行时间", "周一", "选择框18", SettingKind::Flag},
    {"运行时间", "周二", "选择框19", SettingKind::Flag},
    {"运行时间", "周三", "选择框20", SettingKind::Flag},
    {"运行时间", "周四", "选择框21", SettingKind::Flag},
    {"运行时间", "周五", "选择框22", SettingKind::Flag},
    {"运行时间", "周六", "选择框23", SettingKind::Flag},
    {"运行时间", "周日", "选择框24", SettingKind::Flag},
    {"开放目录", "1", "选择框1", SettingKind::Flag},
    {"开放目录", "2", "选择框2", SettingKind::Flag},
    {"开放目录", "3", "选择框3", SettingKind::Flag},
    {"开放目录", "4", "选择框4", SettingKind::Flag},
    {"开放目录", "5", "选择框5", SettingKind::Flag},
    {"开放目录", "6", "选择框6", SettingKind::Flag},
    {"开放目录", "7", "选择框7", SettingKind::Flag},
    {"开放目录", "8", "选择框8", SettingKind::Flag},
    {"开放目录", "9", "选择框9", SettingKind::Flag},
    {"开放目录", "10", "选择框10", SettingKind::Flag},
    {"开放目录", "11", "选择框11", SettingKind::Flag},
    {"开放目录", "12", "选择框12", SettingKind::Flag},
    {"开放目录", "13", "选择框13", SettingKind::Flag},
    {"开放目录", "14", "选择框14", SettingKind::Flag},
    {"开放目录", "15", "选择框15", SettingKind::Flag},
    {"开放目录", "16", "选择框16", SettingKind::Flag},
    {"密码", "密码", "编辑框7", SettingKind::Password},
    {"语音设置", "语音设置", "选择框17", SettingKind::Flag},
    {"家长选项", "提前提醒分钟", "编辑框13", SettingKind::Text, "0"},
    {"家长选项", "到点以后", "组合框3", SettingKind::Choice, "让当前内容播完"},
    {"家长选项", "停止前等待分钟", "编辑框14", SettingKind::Text, "5"},
    // Daily minutes of the bar's categories, by open-flag number (0: no budget).
    {"家长选项", "每日分钟-1", "编辑框21", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-2", "编辑框22", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-3", "编辑框23", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-4", "编辑框24", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-5", "编辑框25", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-6", "编辑框26", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-7", "编辑框27", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-8", "编辑框28", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-9", "编辑框29", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-10", "编辑框30", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-11", "编辑框31", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-12", "编辑框32", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-13", "编辑框33", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-14", "编辑框34", SettingKind::Text, "0"},
    {"家长选项", "每日分钟-15", "编辑框35", SettingKind::Text, "0"},
    {"家长选项", "每日总分钟", "编辑框36", SettingKind::Text, "0"},
    {"家长选项", "单击播放", "选择框25", SettingKind::Flag, "假"},
};

// A fresh install stores the default password: its hash was made when the program was built,
// so the first start does not spend a fifth of a second on it before the window shows.
std::optional<std::string> stored_form(const std::string& password) {
    if (password == rt::utf8_to_gbk(build_settings::default_parental_password))
        return std::string(build_settings::default_parental_password_hash);
    return hash_password(password);
}

} // namespace

std::string settings_file_path() {
    return rt::program_directory() + "\\peizi.ini";
}

bool flag_is_set(std::string_view value) {
    return value == "真"_gbk;
}

std::string stored_parental_password() {
    const std::string path = settings_file_path();
    if (!rt::file_exists(path))
        return {};
    std::optional<std::string> stored = rt::ini_find(path, "密码"_gbk, "密码"_gbk);
    if (!stored || stored->empty())
        return rt::utf8_to_gbk(build_settings::default_parental_password);
    return std::move(*stored);
}

void load_parental_settings() {
    rt::Window& window = shell::main_window();
    for (const SettingKey& key : keys) {
        std::string control = rt::utf8_to_gbk(key.control);
        if (key.kind == SettingKind::Password) {
            // The stored value is never shown.
            window.control(control).set_text("");
            continue;
        }
        std::optional<std::string> stored = rt::ini_find(
            settings_file_path(), rt::utf8_to_gbk(key.section), rt::utf8_to_gbk(key.key));
        std::string value = stored             ? std::move(*stored)
                            : key.when_missing ? rt::utf8_to_gbk(key.when_missing)
                                               : std::string();
        if (key.kind == SettingKind::Text) {
            window.control(control).set_text(value);
        } else if (key.kind == SettingKind::Choice) {
            auto choice = window.find<rt::ComboBox>(control);
            for (int item = 0; item < choice.item_count(); ++item)
                if (choice.item(item) == value)
                    choice.set_selected(item);
        } else {
            window.find<rt::CheckBox>(control).set_checked(flag_is_set(value));
        }
    }
    load_time_mark();
}

void save_parental_settings() {
    rt::Window& window = shell::main_window();
    if (start_after_end(read_time_window(window))) {
        rt::message_box("开始时间不能大于结束时间"_gbk);
        return;
    }
    std::vector<rt::IniEntry> entries;
    for (const SettingKey& key : keys) {
        std::string control = rt::utf8_to_gbk(key.control);
        std::string value;
        switch (key.kind) {
        case SettingKind::Text:
            value = window.control(control).text();
            break;
        case SettingKind::Flag:
            value = window.find<rt::CheckBox>(control).checked() ? "真"_gbk : "假"_gbk;
            break;
        case SettingKind::Choice: {
            auto choice = window.find<rt::ComboBox>(control);
            value = choice.item(std::max(choice.selected(), 0));
            break;
        }
        case SettingKind::Password: {
            std::string entry = window.control(control).text();
            if (entry.empty())
                continue; // an empty box keeps the stored password
            std::optional<std::string> hashed = stored_form(entry);
            if (!hashed)
                continue; // never fall back to storing the password itself
            value = std::move(*hashed);
            break;
        }
        }
        entries.push_back({rt::utf8_to_gbk(key.section), rt::utf8_to_gbk(key.key), value});
    }
    // The latest time seen goes with them, in a section of its own after the others.
    entries.push_back({time_mark_section(), time_mark_key(), take_time_mark()});
    // One replacement of the file for all keys: a first start writes them all at once.
    rt::ini_write_all(settings_file_path(), entries);
    window.control("分组框6"_gbk).hide();
}

} // namespace parental
