/*
 * Carries the settings between the panel's controls and the guard as keys with text values. Taking
 * them first offers the stored file, then reads one hex block of "key=value" lines and hands each
 * to apply_setting; sending reads the same controls back and issues one SET for each key, then the
 * password. The controls themselves hold the values, so the panel's window must exist before
 * either call. The only thing remembered here is whether the guard reported the default password.
 */
#include "guard_settings_sync.h"

#include "guard_link.h"
#include "play_budget.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "settings_file.h"
#include "shell/main_window.h"
#include "time_boxes.h"

#include <cstdio>
#include <vector>

namespace parental {
namespace {

using namespace rt::literals;

// The weekday boxes, Sunday first, as the guard counts the days.
constexpr int weekday_boxes[7] = {24, 18, 19, 20, 21, 22, 23};

rt::Window& window() {
    return shell::main_window();
}

void set_box(int number, const std::string& text) {
    window().control("编辑框"_gbk + std::to_string(number)).set_text(text);
}

// "h:m:s" into three boxes from `first`.
void set_time_boxes(int first, const std::string& text) {
    int parts[3] = {0, 0, 0};
    if (std::sscanf(text.c_str(), "%d:%d:%d", &parts[0], &parts[1], &parts[2]) != 3)
        return;
    for (int i = 0; i < 3; ++i)
        set_box(first + i, std::to_string(parts[i]));
}

// Character i belongs to boxes[i]: weekdays "0111110" ticks boxes 18 to 22, Monday to Friday, and
// clears 24 and 23. A text of the wrong length changes no box rather than shifting the flags.
void set_flags(const std::string& flags, const int* boxes, size_t count) {
    if (flags.size() != count)
        return;
    for (size_t i = 0; i < count; ++i)
        window()
            .find<rt::CheckBox>("选择框"_gbk + std::to_string(boxes[i]))
            .set_checked(flags[i] == '1');
}

// The reverse of set_flags; both must be given the same box list, or a saved day comes back as
// another.
std::string flags_of(const int* boxes, size_t count) {
    std::string flags;
    for (size_t i = 0; i < count; ++i)
        flags += window().find<rt::CheckBox>("选择框"_gbk + std::to_string(boxes[i])).checked()
                     ? '1'
                     : '0';
    return flags;
}

// Sends the number the lock's rules would read, not the raw text: "8x" goes out as "8" and an
// empty box as "0". The cast to a whole number keeps decimals out of the text.
std::string box_number(int number) {
    return std::to_string(static_cast<long long>(
        time_box_number(window().control("编辑框"_gbk + std::to_string(number)).text())));
}

// Keys without a branch here are ignored, "password" among them. The names must match those
// send_settings_to_guard sends, or a saved value would not return to its control.
void apply_setting(const std::string& key, const std::string& value) {
    static const std::vector<int> category_boxes = [] {
        std::vector<int> boxes;
        for (int box = 1; box <= 16; ++box)
            boxes.push_back(box);
        return boxes;
    }();
    if (key == "start")
        set_time_boxes(1, value);
    else if (key == "end")
        set_time_boxes(4, value);
    else if (key == "weekdays")
        set_flags(value, weekday_boxes, 7);
    else if (key == "open")
        set_flags(value, category_boxes.data(), category_boxes.size());
    else if (key == "warning")
        set_box(13, value);
    else if (key == "grace")
        set_box(14, value);
    else if (key == "stop")
        window().find<rt::ComboBox>("组合框3"_gbk).set_selected(value == "1" ? 1 : 0);
    else if (key == "daylimit")
        window().control(day_limit_box_name()).set_text(value);
    else if (key.starts_with("budget."))
        window().control(budget_box_name(std::atoi(key.c_str() + 7))).set_text(value);
}

// Follows the last "password=" line read. It is false until one arrives, and a failed request
// leaves it as it was.
bool default_password_in_guard = false;

} // namespace

bool guard_keeps_default_password() {
    return default_password_in_guard;
}

bool take_settings_from_guard() {
    const std::string stored = rt::read_file(settings_file_path());
    // Only silence stops here. Any reply, even a refusal, goes on to SETTINGS, because a guard
    // that already has values does not take the file's. The file travels whole as hex, since its
    // newlines would break the request.
    if (!stored.empty() && !ask_guard("IMPORT " + guard_hex(stored)))
        return false;
    const std::optional<std::string> reply = ask_guard("SETTINGS");
    if (!reply || !reply->starts_with("OK "))
        return false;
    const std::optional<std::string> text = from_guard_hex(reply->substr(3));
    if (!text)
        return false;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string::npos)
            end = text->size();
        const std::string line = text->substr(start, end - start);
        // The first "=" divides the line, so a value may contain more of them. A line without one
        // sets nothing.
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            apply_setting(line.substr(0, equals), line.substr(equals + 1));
        // No control shows the stored password, so its line only moves the flag: nothing after the
        // "=" means the default is still in use.
        if (line == "password=")
            default_password_in_guard = true;
        else if (line.starts_with("password="))
            default_password_in_guard = false;
        start = end + 1;
    }
    return true;
}

// Stops at the first key that is not taken and returns words for the parent. Keys answered "OK"
// before that have already been handed over and are not taken back here, so a refusal can follow a
// partial save.
std::string send_settings_to_guard() {
    std::vector<std::pair<std::string, std::string>> settings = {
        {"start", box_number(1) + ":" + box_number(2) + ":" + box_number(3)},
        {"end", box_number(4) + ":" + box_number(5) + ":" + box_number(6)},
        {"weekdays", flags_of(weekday_boxes, 7)},
        {"warning", box_number(13)},
        {"grace", box_number(14)},
        {"stop", window().find<rt::ComboBox>("组合框3"_gbk).selected() == 1 ? "1" : "0"},
    };
    int category_boxes[16];
    for (int box = 1; box <= 16; ++box)
        category_boxes[box - 1] = box;
    settings.push_back({"open", flags_of(category_boxes, 16)});
    settings.push_back({"daylimit", std::to_string(day_limit_minutes())});
    for (int category = 1; category <= budgeted_categories; ++category)
        settings.push_back(
            {"budget." + std::to_string(category), std::to_string(budget_minutes(category))});
    for (const auto& [key, value] : settings) {
        const std::optional<std::string> reply = ask_guard("SET " + key + " " + guard_hex(value));
        if (!reply)
            return "家长守护没有运行，设置没有保存"_gbk;
        // The guard answers, but the session opened by the password has ended; entering it again
        // is the remedy, so this has words of its own.
        if (*reply == "NO locked")
            return "设置打开太久了，请重新输入密码"_gbk;
        if (*reply != "OK")
            return "这项设置家长守护不接受："_gbk + key;
    }
    const std::string password = window().control("编辑框7"_gbk).text();
    // An empty box means the password stays as it is. It is sent last, so a new password goes out
    // only once all the other settings were taken; ask_guard gives this request its longer wait.
    if (!password.empty() &&
        ask_guard("PASSWORD " + guard_hex(password)) != std::optional<std::string>("OK"))
        return "家长守护没有保存新密码"_gbk;
    return {};
}

} // namespace parental
