// The lock's settings as one value, and the one table that says of every setting where it
// stands in the program's settings file, its word in the guard's protocol and file, the
// settings panel's control that shows it, and what it may hold. Every reader and writer of
// the settings walks this table: the program's file, the guard's file, the protocol and the
// panel.
#pragma once

#include "lock_rules.h"
#include "runtime/ini_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lock {

inline constexpr int category_count = 16; // open flags 1-16; 16: the parenting topics
inline constexpr int budgeted_count = 15; // the bar's categories have daily minutes
inline constexpr int parenting_category = 16;

enum class SettingKind {
    Time,     // a time box's text as it stands; the rules read its leading digits
    Flag,     // "1" or "0"; the program's file holds "真" or "假"
    Minutes,  // whole minutes
    Choice,   // an item's index; the program's file holds the item's text
    Password, // the stored form: a hash, or a password of the first versions kept as it is
};

// The settings in the order the program's file lists them.
enum Setting : int {
    start_hour,
    start_minute,
    start_second,
    end_hour,
    end_minute,
    end_second,
    monday,
    sunday = monday + 6,
    open_first,
    open_last = open_first + category_count - 1,
    password,
    voice,
    warning_minutes,
    stop_at_end,
    grace_minutes,
    budget_first,
    budget_last = budget_first + budgeted_count - 1,
    day_limit_minutes,
    single_click,
    setting_count,
};

// The open flag of a category (1-16), the minutes of a bar's category (1-15), the box of a
// weekday (0 = Sunday).
Setting open_setting(int category);
Setting budget_setting(int category);
Setting weekday_setting(int weekday);

struct SettingRow {
    SettingKind kind;
    std::string word;        // the protocol's and the guard's file: "start.hour", "open.3"
    std::string ini_section; // GBK, as the program's file names it
    std::string ini_key;     // GBK
    std::string control;     // GBK name of the settings panel's control that shows it
    int most;                // Time and Minutes: the largest number the panel takes
    std::string fresh;       // what a new settings file holds, in the value's form
    // What a program's file without the key means, in the value's form, for the options later
    // versions added; none for the first version's keys, which then read empty or cleared.
    std::optional<std::string> when_missing;
    std::vector<std::string> items; // Choice: the items' texts (GBK), as the file holds them
};

// One row a setting, in the order of Setting.
std::span<const SettingRow> setting_rows();
const SettingRow& row_of(Setting setting);
std::optional<Setting> setting_of_word(std::string_view word);

class LockSettings {
  public:
    // A fresh install's settings: open all day every day, no budgets, the default password.
    explicit LockSettings(std::string default_password_form = {});

    const std::string& value(Setting setting) const { return values_[setting]; }
    // False, and nothing changed, when the value is not one the setting holds.
    bool set(Setting setting, std::string_view value);

    // The rules' reading of it.
    TimeWindow window() const;
    bool weekday_ticked(int weekday) const; // 0 = Sunday
    // Whether the category (1-16) is open; a number of no category is open.
    bool open(int category) const;
    // The category's (1-15) minutes a day, 0 for none.
    int budget_minutes(int category) const;
    int number(Setting setting) const;
    bool flag(Setting setting) const { return values_[setting] == "1"; }

    bool operator==(const LockSettings&) const = default;

  private:
    std::array<std::string, setting_count> values_;
};

// The window and weekdays as the rules read them.
PlayTimeSettings play_time_of(const LockSettings& settings);

// Whether the settings keep the child from anything a fresh install allows: a closed
// category, a narrower window, an unticked weekday, a budget, the day's limit, or stopping
// play at its end.
bool restricts_play(const LockSettings& settings);

// The settings as "word=value" lines, one a line: the guard's file, and what the protocol
// carries. Where the password's stored form must not leave, its line says only whether the
// parent has a password of their own ("set") or the build's default holds (empty).
enum class PasswordLine { Stored, Shown };
std::string settings_lines(const LockSettings& settings, PasswordLine password_line,
                           bool default_password_holds = false);
// Sets every "word=value" line; the word of the first line it cannot take (a word it does not
// know, a value the setting does not hold), and then nothing is changed. The password is taken
// only where `password_too` says so.
std::optional<std::string> apply_settings_lines(LockSettings& settings, std::string_view lines,
                                                bool password_too);

// What the program's settings file (GBK INI text) says of every setting, read as it stands: a
// time box's text is kept as it is, a flag is set by "真" alone, minutes read their leading
// digits up to the row's most, a choice is the item whose text it is. A key the file lacks
// reads as its row's when_missing, or for the first version's keys as empty or cleared; a
// missing or empty password as `password_when_missing`.
LockSettings settings_from_ini(std::string_view ini, const std::string& password_when_missing);
// The entries a save writes, in the table's order (the password only where one is held).
std::vector<rt::IniEntry> ini_entries(const LockSettings& settings);

} // namespace lock
