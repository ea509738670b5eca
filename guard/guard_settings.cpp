/*
 * Turns the guard's settings into text and back, and takes over those of the program's INI file.
 * The guard's own format is one "key=value" per line: lock_settings_text writes it, and
 * parse_lock_settings reads it line by line through set_lock_setting, which also works for a
 * single change. The small readers are strict and refuse whatever is not exactly in range. The
 * import is lenient instead: it looks keys up in GBK, fills gaps with fallbacks and caps numbers
 * so that the strict reader accepts them when saved.
 */
#include "guard_settings.h"

#include "runtime/text.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

namespace guard {
namespace {

// Takes the whole text as a number from 0 to `most`. Empty text, a trailing character as in "90x",
// a leading space and a number too big for an int all give none.
std::optional<int> whole(std::string_view text, int most) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > most)
        return std::nullopt;
    return value;
}

std::string flags_text(const bool* flags, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += flags[i] ? '1' : '0';
    return text;
}

// Checks everything before writing, so refused text leaves the flags as they were.
bool read_flags(std::string_view text, bool* flags, size_t count) {
    if (text.size() != count || text.find_first_not_of("01") != std::string_view::npos)
        return false;
    for (size_t i = 0; i < count; ++i)
        flags[i] = text[i] == '1';
    return true;
}

// "h:m:s" within the panel's limits (hours 0-24).
bool read_time(std::string_view text, double& hour, double& minute, double& second) {
    // With "8:30:0" the colons stand at 1 and 4, and the middle part is the 2 characters from 2. A
    // fourth part as in "1:2:3:4" leaves "2:3" in the middle, which is no number and is refused.
    const size_t first = text.find(':');
    const size_t last = text.rfind(':');
    if (first == std::string_view::npos || first == last)
        return false;
    const auto h = whole(text.substr(0, first), 24);
    const auto m = whole(text.substr(first + 1, last - first - 1), 59);
    const auto s = whole(text.substr(last + 1), 59);
    if (!h || !m || !s)
        return false;
    // Written only once all three parts are good, so a bad time never leaves a half-changed one.
    hour = *h, minute = *m, second = *s;
    return true;
}

// Cuts fractions off and pads nothing, giving "8:30:0", the form read_time takes back.
std::string time_text(double hour, double minute, double second) {
    return std::to_string(static_cast<int>(hour)) + ":" + std::to_string(static_cast<int>(minute)) +
           ":" + std::to_string(static_cast<int>(second));
}

// A small INI reader for the program's settings file: section -> key -> value, GBK bytes.
std::map<std::string, std::map<std::string, std::string>> read_ini(std::string_view text) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string section;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lines may end in a carriage return too; left on, it would hide a section's closing
        // bracket and become part of each value.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.starts_with('[') && line.ends_with(']')) {
            section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        // Searching bytes is sound in GBK: the second byte of a character is 0x40 or above, so it
        // can be neither "=" nor a line break. Lines without "=" are skipped.
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos)
            sections[section].emplace(std::string(line.substr(0, equals)),
                                      std::string(line.substr(equals + 1)));
    }
    return sections;
}

} // namespace

// Each key written here must be one that parse_lock_settings knows, since a single unknown key
// makes it refuse the whole text.
std::string lock_settings_text(const LockSettings& settings) {
    const parental::TimeWindow& t = settings.play_time.times;
    std::string text = "start=" + time_text(t.start_hour, t.start_minute, t.start_second) + "\n";
    text += "end=" + time_text(t.end_hour, t.end_minute, t.end_second) + "\n";
    text += "weekdays=" + flags_text(settings.play_time.allowed_weekdays.data(), 7) + "\n";
    // Place 0 of the array is no category, so the text starts with category 1; set_lock_setting
    // reads it with the same shift.
    text += "open=" + flags_text(settings.open.data() + 1, category_count) + "\n";
    for (int category = 1; category <= budgeted_count; ++category)
        text += "budget." + std::to_string(category) + "=" +
                std::to_string(settings.budget_minutes[static_cast<size_t>(category)]) + "\n";
    text += "daylimit=" + std::to_string(settings.day_limit_minutes) + "\n";
    text += "warning=" + std::to_string(settings.warning_minutes) + "\n";
    text += std::string("stop=") + (settings.stop_at_end ? "1" : "0") + "\n";
    text += "grace=" + std::to_string(settings.stop_after_minutes) + "\n";
    text += "password=" + settings.password_hash + "\n";
    text += std::string("password_reset=") + (settings.password_was_reset ? "1" : "0") + "\n";
    return text;
}

// Changes one setting, or returns false and leaves all as they were. The password keys are not
// known here and are refused, so they cannot be changed by this way; parse_lock_settings handles
// them itself.
bool set_lock_setting(LockSettings& settings, std::string_view key, std::string_view value) {
    parental::TimeWindow& t = settings.play_time.times;
    if (key == "start" || key == "end") {
        parental::TimeWindow changed = t;
        const bool read =
            key == "start"
                ? read_time(value, changed.start_hour, changed.start_minute, changed.start_second)
                : read_time(value, changed.end_hour, changed.end_minute, changed.end_second);
        if (!read)
            return false;
        t = changed;
        return true;
    }
    if (key == "weekdays")
        return read_flags(value, settings.play_time.allowed_weekdays.data(), 7);
    if (key == "open")
        return read_flags(value, settings.open.data() + 1, category_count);
    if (key.starts_with("budget.")) {
        // For "budget.3" the text after the 7 characters is "3". The upper bound and the check
        // against 1 keep the number a valid index into the budgets.
        const auto category = whole(key.substr(7), budgeted_count);
        const auto minutes = whole(value, 24 * 60);
        if (!category || *category < 1 || !minutes)
            return false;
        settings.budget_minutes[static_cast<size_t>(*category)] = *minutes;
        return true;
    }
    if (key == "daylimit") {
        const auto minutes = whole(value, 24 * 60);
        if (!minutes)
            return false;
        settings.day_limit_minutes = *minutes;
        return true;
    }
    if (key == "warning" || key == "grace") {
        const auto minutes = whole(value, 24 * 60);
        if (!minutes)
            return false;
        (key == "warning" ? settings.warning_minutes : settings.stop_after_minutes) = *minutes;
        return true;
    }
    if (key == "stop" && (value == "0" || value == "1")) {
        settings.stop_at_end = value == "1";
        return true;
    }
    return false;
}

// Starts from the defaults, so a key that is absent keeps its default and empty text gives the
// defaults as a whole. A key that appears twice takes its last value. An empty line has no "=" and
// makes the text invalid.
std::optional<LockSettings> parse_lock_settings(std::string_view text) {
    LockSettings settings;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Split at the first "=" only: an Argon2 hash has such signs inside it, and they must stay
        // in the value.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "password")
            settings.password_hash = std::string(value);
        else if (key == "password_reset")
            settings.password_was_reset = value == "1";
        else if (!set_lock_setting(settings, key, value))
            return std::nullopt; // a damaged file is no settings: the caller keeps the safe ones
    }
    return settings;
}

// Reads what it can and never fails; a file without any of the keys still gives settings.
LockSettings settings_from_program_ini(std::string_view gbk_ini) {
    const auto ini = read_ini(gbk_ini);
    auto value = [&](const char* section, const char* key) -> std::optional<std::string> {
        // The names here are UTF-8 and the file's are GBK, so they are converted before the
        // lookup.
        const auto in_section = ini.find(rt::utf8_to_gbk(section));
        if (in_section == ini.end())
            return std::nullopt;
        const auto found = in_section->second.find(rt::utf8_to_gbk(key));
        if (found == in_section->second.end())
            return std::nullopt;
        return found->second;
    };
    // Only the exact word counts as set. A missing key reads as not set, so a weekday or category
    // the file does not name comes out as not allowed.
    auto flag = [&](const char* section, const char* key) {
        return value(section, key).value_or("") == rt::utf8_to_gbk("真");
    };
    auto number = [&](const char* section, const char* key, double fallback) {
        const auto text = value(section, key);
        return text ? parental::time_box_number(*text) : fallback;
    };
    LockSettings settings;
    parental::TimeWindow& t = settings.play_time.times;
    // Kept within what the guard's own file takes back, so that a hand-edited number cannot
    // make the saved settings unreadable (and the guard fall back to its open defaults).
    auto hour = [&](const char* key) { return std::min(number("运行时间", key, 0), 24.0); };
    auto sixty = [&](const char* key) { return std::min(number("运行时间", key, 0), 59.0); };
    // The cap is 24 * 60, the most set_lock_setting takes for a number of minutes; a fraction is
    // cut off.
    auto minutes = [&](const std::string& key, double fallback) {
        return static_cast<int>(std::min(number("家长选项", key.c_str(), fallback), 1440.0));
    };
    t = {hour("开始时间-小时"), sixty("开始时间-分钟"), sixty("开始时间-秒"),
         hour("结束时间-小时"), sixty("结束时间-分钟"), sixty("结束时间-秒")};
    // Sunday is place 0, so the order of these names is the order of the weekday flags.
    const char* weekday_keys[7] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    for (size_t day = 0; day < 7; ++day)
        settings.play_time.allowed_weekdays[day] = flag("运行时间", weekday_keys[day]);
    for (int category = 1; category <= category_count; ++category)
        settings.open[static_cast<size_t>(category)] =
            flag("开放目录", std::to_string(category).c_str());
    for (int category = 1; category <= budgeted_count; ++category)
        settings.budget_minutes[static_cast<size_t>(category)] =
            minutes("每日分钟-" + std::to_string(category), 0);
    settings.day_limit_minutes = minutes("每日总分钟", 0);
    settings.warning_minutes = minutes("提前提醒分钟", 0);
    // On only when the key is there and holds something other than the choice to let the current
    // item finish; a missing key leaves it off.
    settings.stop_at_end =
        value("家长选项", "到点以后").value_or("") != rt::utf8_to_gbk("让当前内容播完") &&
        value("家长选项", "到点以后").has_value();
    settings.stop_after_minutes = minutes("停止前等待分钟", 5);
    const std::string stored = value("密码", "密码").value_or("");
    // Only a value in the Argon2id form is taken over; any other leaves password_hash at its
    // default.
    if (stored.starts_with("$argon2id$"))
        settings.password_hash = stored;
    return settings;
}

} // namespace guard
