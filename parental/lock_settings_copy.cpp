#include "lock_settings_copy.h"

#include "lock/lock_words.h"
#include "lock_link.h"

#include <algorithm>

namespace parental {
namespace {

struct Copy {
    lock::LockSettings settings;
    bool default_password = true;
    SettingsChangedAction changed = nullptr;
};

Copy& copy() {
    static Copy state;
    return state;
}

} // namespace

const lock::LockSettings& lock_settings() {
    return copy().settings;
}

bool lock_keeps_default_password() {
    return copy().default_password;
}

bool refresh_lock_settings() {
    const std::optional<std::string> reply = ask_lock("SETTINGS");
    const std::optional<std::string> lines =
        reply && reply->starts_with("OK ") ? lock::from_words_hex(reply->substr(3)) : std::nullopt;
    if (!lines)
        return false;
    // The password's line says only whether the default holds ("") or the parent's own.
    std::string settings_lines;
    bool default_password = false;
    for (size_t start = 0; start < lines->size();) {
        const size_t end = std::min(lines->find('\n', start), lines->size());
        const std::string line = lines->substr(start, end - start);
        if (line.starts_with("password="))
            default_password = line == "password=";
        else
            settings_lines += line + "\n";
        start = end + 1;
    }
    lock::LockSettings settings;
    if (lock::apply_settings_lines(settings, settings_lines, false))
        return false;
    Copy& state = copy();
    const bool changed = !(settings == state.settings);
    state.settings = std::move(settings);
    state.default_password = default_password;
    if (changed && state.changed)
        state.changed();
    return true;
}

void forget_lock_settings() {
    copy().settings = lock::LockSettings();
    copy().default_password = true;
}

void set_settings_changed_action(SettingsChangedAction action) {
    copy().changed = action;
}

bool categories_restricted() {
    const lock::LockSettings& settings = lock_settings();
    for (int category = 1; category <= lock::category_count; ++category)
        if (!settings.open(category))
            return true;
    for (int category = 1; category <= lock::budgeted_count; ++category)
        if (settings.budget_minutes(category) > 0)
            return true;
    return false;
}

bool category_open(int category) {
    return lock_settings().open(category);
}

} // namespace parental
