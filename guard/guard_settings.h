// The lock's settings as the guard keeps them: the time window, the weekdays, the open
// categories, the daily budgets, the end-of-play options and the password's stored form.
#pragma once

#include "parental/lock_rules.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace guard {

inline constexpr int category_count = 16; // open flags 1-16 (16: the parenting topics)
inline constexpr int budgeted_count = 15; // the bar's categories have budgets

struct LockSettings {
    parental::PlayTimeSettings play_time{{0, 0, 0, 24, 0, 0},
                                         {true, true, true, true, true, true, true}};
    std::array<bool, category_count + 1> open{};          // index 1-16
    std::array<int, budgeted_count + 1> budget_minutes{}; // index 1-15, 0: none
    // Minutes a day for every category together but the parenting topics; 0: none.
    int day_limit_minutes = 0;
    int warning_minutes = 0;
    bool stop_at_end = false;
    int stop_after_minutes = 5;
    // The argon2id form of the parent's password; empty while the build's default holds.
    std::string password_hash;
    // Set by an administrator's reset; the next unlocked panel says so.
    bool password_was_reset = false;

    LockSettings() { open.fill(true); }
};

// The guard's own file: one "key=value" a line (UTF-8), keys as set_lock_setting takes them.
std::string lock_settings_text(const LockSettings& settings);
std::optional<LockSettings> parse_lock_settings(std::string_view text);

// Changes one setting by its key: "start" and "end" ("h:m:s"), "weekdays" (seven 0/1, Sunday
// first), "open" (sixteen 0/1), "budget.N" (minutes), "daylimit" (minutes), "warning", "stop"
// (0/1), "grace". False when the key or the value is not one of these.
bool set_lock_setting(LockSettings& settings, std::string_view key, std::string_view value);

// The settings a program's "peizi.ini" (GBK INI text) holds, as the first guarded start hands
// them over; the stored password moves with them when it is in the hashed form.
LockSettings settings_from_program_ini(std::string_view gbk_ini);

} // namespace guard
