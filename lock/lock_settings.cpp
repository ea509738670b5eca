#include "lock_settings.h"

#include "lock_words.h"
#include "runtime/text.h"

#include <algorithm>

namespace lock {
namespace {

using namespace rt::literals;

constexpr int most_minutes = 24 * 60;
// A time box's text longer than this is no hand edit worth keeping as it stands.
constexpr size_t longest_time_text = 64;

SettingRow time_row(const char* word, const char* key, const char* control, int most,
                    const char* fresh) {
    return {SettingKind::Time,
            word,
            "运行时间"_gbk,
            rt::utf8_to_gbk(key),
            rt::utf8_to_gbk(control),
            most,
            fresh,
            std::nullopt,
            {}};
}

SettingRow flag_row(std::string word, std::string section, std::string key, std::string control,
                    std::optional<std::string> when_missing = std::nullopt,
                    const char* fresh = "1") {
    return {SettingKind::Flag,
            std::move(word),
            std::move(section),
            std::move(key),
            std::move(control),
            1,
            fresh,
            std::move(when_missing),
            {}};
}

SettingRow minutes_row(std::string word, std::string key, std::string control,
                       const char* when_missing) {
    return {SettingKind::Minutes, std::move(word),    "家长选项"_gbk,
            std::move(key),       std::move(control), most_minutes,
            when_missing,         when_missing,       {}};
}

std::vector<SettingRow> make_rows() {
    std::vector<SettingRow> rows;
    rows.push_back(time_row("start.hour", "开始时间-小时", "编辑框1", 24, "0"));
    rows.push_back(time_row("start.minute", "开始时间-分钟", "编辑框2", 59, "0"));
    rows.push_back(time_row("start.second", "开始时间-秒", "编辑框3", 59, "0"));
    rows.push_back(time_row("end.hour", "结束时间-小时", "编辑框4", 24, "24"));
    rows.push_back(time_row("end.minute", "结束时间-分钟", "编辑框5", 59, "0"));
    rows.push_back(time_row("end.second", "结束时间-秒", "编辑框6", 59, "0"));
    // Monday first, as the panel and the file list them; the words count from Sunday (0).
    const char* const weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    for (int day = 0; day < 7; ++day)
        rows.push_back(flag_row("weekday." + std::to_string((day + 1) % 7), "运行时间"_gbk,
                                rt::utf8_to_gbk(weekdays[day]),
                                "选择框"_gbk + std::to_string(18 + day)));
    for (int category = 1; category <= category_count; ++category)
        rows.push_back(flag_row("open." + std::to_string(category), "开放目录"_gbk,
                                std::to_string(category), "选择框"_gbk + std::to_string(category)));
    rows.push_back({SettingKind::Password,
                    "password",
                    "密码"_gbk,
                    "密码"_gbk,
                    "编辑框7"_gbk,
                    0,
                    "",
                    std::nullopt,
                    {}});
    rows.push_back(flag_row("voice", "语音设置"_gbk, "语音设置"_gbk, "选择框17"_gbk));
    rows.push_back(minutes_row("warning", "提前提醒分钟"_gbk, "编辑框13"_gbk, "0"));
    rows.push_back({SettingKind::Choice,
                    "stop",
                    "家长选项"_gbk,
                    "到点以后"_gbk,
                    "组合框3"_gbk,
                    1,
                    "0",
                    "0",
                    {"让当前内容播完"_gbk, "分钟后停止"_gbk}});
    rows.push_back(minutes_row("grace", "停止前等待分钟"_gbk, "编辑框14"_gbk, "5"));
    for (int category = 1; category <= budgeted_count; ++category)
        rows.push_back(minutes_row("budget." + std::to_string(category),
                                   "每日分钟-"_gbk + std::to_string(category),
                                   "编辑框"_gbk + std::to_string(20 + category), "0"));
    rows.push_back(minutes_row("daylimit", "每日总分钟"_gbk, "编辑框36"_gbk, "0"));
    rows.push_back(
        flag_row("single_click", "家长选项"_gbk, "单击播放"_gbk, "选择框25"_gbk, "0", "0"));
    return rows;
}

bool printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
}

bool holds(const SettingRow& row, std::string_view value) {
    switch (row.kind) {
    case SettingKind::Time:
        return value.size() <= longest_time_text && printable(value);
    case SettingKind::Flag:
        return value == "0" || value == "1";
    case SettingKind::Minutes:
    case SettingKind::Choice: {
        const auto number = whole_number(value);
        return value.find_first_not_of("0123456789") == std::string_view::npos && number &&
               *number <= row.most;
    }
    case SettingKind::Password:
        return printable(value);
    }
    return false;
}

// The value's form of what the program's file holds for the row.
std::string from_file_text(const SettingRow& row, std::string_view text) {
    switch (row.kind) {
    case SettingKind::Time:
        if (text.size() <= longest_time_text && printable(text))
            return std::string(text);
        return std::to_string(static_cast<long long>(time_box_number(text)));
    case SettingKind::Flag:
        return text == "真"_gbk ? "1" : "0";
    case SettingKind::Minutes:
        return std::to_string(
            std::min<long long>(static_cast<long long>(time_box_number(text)), row.most));
    case SettingKind::Choice:
        for (size_t item = 0; item < row.items.size(); ++item)
            if (row.items[item] == text)
                return std::to_string(item);
        return row.when_missing.value_or(row.fresh);
    case SettingKind::Password:
        return std::string(text);
    }
    return {};
}

std::string to_file_text(const SettingRow& row, const std::string& value) {
    switch (row.kind) {
    case SettingKind::Flag:
        return value == "1" ? "真"_gbk : "假"_gbk;
    case SettingKind::Choice: {
        const auto index = whole_number(value).value_or(0);
        return row.items.at(static_cast<size_t>(std::clamp<int>(index, 0, row.most)));
    }
    default:
        return value;
    }
}

} // namespace

std::span<const SettingRow> setting_rows() {
    static const std::vector<SettingRow> rows = make_rows();
    return rows;
}

const SettingRow& row_of(Setting setting) {
    return setting_rows()[static_cast<size_t>(setting)];
}

std::optional<Setting> setting_of_word(std::string_view word) {
    const auto rows = setting_rows();
    for (size_t index = 0; index < rows.size(); ++index)
        if (rows[index].word == word)
            return static_cast<Setting>(index);
    return std::nullopt;
}

Setting open_setting(int category) {
    return static_cast<Setting>(open_first + std::clamp(category, 1, category_count) - 1);
}

Setting budget_setting(int category) {
    return static_cast<Setting>(budget_first + std::clamp(category, 1, budgeted_count) - 1);
}

Setting weekday_setting(int weekday) {
    // Monday's row comes first; Sunday's last.
    return static_cast<Setting>(monday + (weekday % 7 + 6) % 7);
}

LockSettings::LockSettings(std::string default_password_form) {
    const auto rows = setting_rows();
    for (size_t index = 0; index < rows.size(); ++index)
        values_[index] = rows[index].fresh;
    values_[password] = std::move(default_password_form);
}

bool LockSettings::set(Setting setting, std::string_view value) {
    if (!holds(row_of(setting), value))
        return false;
    values_[setting] = std::string(value);
    return true;
}

TimeWindow LockSettings::window() const {
    return {time_box_number(values_[start_hour]),   time_box_number(values_[start_minute]),
            time_box_number(values_[start_second]), time_box_number(values_[end_hour]),
            time_box_number(values_[end_minute]),   time_box_number(values_[end_second])};
}

bool LockSettings::weekday_ticked(int weekday) const {
    return flag(weekday_setting(weekday));
}

bool LockSettings::open(int category) const {
    if (category < 1 || category > category_count)
        return true;
    return flag(open_setting(category));
}

int LockSettings::budget_minutes(int category) const {
    if (category < 1 || category > budgeted_count)
        return 0;
    return number(budget_setting(category));
}

int LockSettings::number(Setting setting) const {
    return static_cast<int>(
        std::min(time_box_number(values_[setting]), static_cast<double>(most_minutes)));
}

PlayTimeSettings play_time_of(const LockSettings& settings) {
    PlayTimeSettings play_time;
    play_time.times = settings.window();
    for (int day = 0; day < 7; ++day)
        play_time.allowed_weekdays[static_cast<size_t>(day)] = settings.weekday_ticked(day);
    return play_time;
}

bool restricts_play(const LockSettings& settings) {
    for (int setting = monday; setting <= open_last; ++setting)
        if (!settings.flag(static_cast<Setting>(setting)))
            return true;
    const TimeWindow times = settings.window();
    if (seconds_of_day(times.start_hour, times.start_minute, times.start_second) > 0 ||
        seconds_of_day(times.end_hour, times.end_minute, times.end_second) < seconds_per_day)
        return true;
    for (int category = 1; category <= budgeted_count; ++category)
        if (settings.budget_minutes(category) > 0)
            return true;
    return settings.number(day_limit_minutes) > 0 || settings.flag(stop_at_end);
}

std::string settings_lines(const LockSettings& settings, PasswordLine password_line,
                           bool default_password_holds) {
    std::string lines;
    const auto rows = setting_rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        std::string value = settings.value(static_cast<Setting>(index));
        if (rows[index].kind == SettingKind::Password && password_line == PasswordLine::Shown)
            value = default_password_holds ? "" : "set";
        lines += rows[index].word + "=" + value + "\n";
    }
    return lines;
}

std::optional<std::string> apply_settings_lines(LockSettings& settings, std::string_view lines,
                                                bool password_too) {
    LockSettings changed = settings;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        if (line.empty())
            continue;
        const size_t equals = line.find('=');
        const std::string_view word = line.substr(0, equals);
        const auto setting = setting_of_word(word);
        if (equals == std::string_view::npos || !setting ||
            (*setting == password && !password_too) ||
            !changed.set(*setting, line.substr(equals + 1)))
            return std::string(word);
    }
    settings = std::move(changed);
    return std::nullopt;
}

LockSettings settings_from_ini(std::string_view ini, const std::string& password_when_missing) {
    LockSettings settings;
    const auto rows = setting_rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        const SettingRow& row = rows[index];
        const auto setting = static_cast<Setting>(index);
        const std::optional<std::string> stored =
            rt::ini_find_in(ini, row.ini_section, row.ini_key);
        std::string value;
        if (row.kind == SettingKind::Password)
            value = stored && !stored->empty() ? *stored : password_when_missing;
        else if (stored)
            value = from_file_text(row, *stored);
        else if (row.when_missing)
            value = *row.when_missing;
        else
            value = row.kind == SettingKind::Flag ? "0" : ""; // the first version's keys
        // A password the value cannot hold is no password: the one for a missing key holds.
        if (!settings.set(setting, value) && row.kind == SettingKind::Password)
            settings.set(setting, password_when_missing);
    }
    return settings;
}

std::vector<rt::IniEntry> ini_entries(const LockSettings& settings) {
    std::vector<rt::IniEntry> entries;
    const auto rows = setting_rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        const SettingRow& row = rows[index];
        const std::string& value = settings.value(static_cast<Setting>(index));
        if (row.kind == SettingKind::Password && value.empty())
            continue; // no password to keep: the file's stays as it is
        entries.push_back({row.ini_section, row.ini_key, to_file_text(row, value)});
    }
    return entries;
}

} // namespace lock
