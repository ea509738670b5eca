/*
 * Works out what is left of a category's budget or of the day's limit: the minutes in the main
 * window's boxes plus today's grants, less the seconds already counted. The boxes are read on
 * every call, so a changed number counts at the next question. Grants go to the guard when one is
 * installed, otherwise to the play record.
 */
#include "play_budget.h"

#include "day_tally.h"
#include "guard_link.h"
#include "guard_record_view.h"
#include "play_clock.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/category_tables.h"
#include "shell/main_window.h"

#include <algorithm>
#include <unistd.h>

namespace parental {
namespace {

using namespace rt::literals;

constexpr int first_budget_box = 20;

bool has_budget_slot(int category) {
    return category >= 1 && category <= budgeted_categories;
}

} // namespace

std::string budget_box_name(int category) {
    return "编辑框"_gbk + std::to_string(first_budget_box + category);
}

int budget_minutes(int category) {
    // The check must come before the box name is built: category 16 would give 编辑框36, which holds
    // the day's limit.
    if (!has_budget_slot(category))
        return 0;
    auto box = shell::main_window().find<rt::RangeControl>(budget_box_name(category));
    return std::max(box.position(), 0);
}

bool any_budget() {
    for (int category = 1; category <= budgeted_categories; ++category)
        if (budget_minutes(category) > 0)
            return true;
    return false;
}

std::int64_t today_start() {
    rt::LocalDateTime midnight = play_moment().when;
    midnight.hour = midnight.minute = midnight.second = 0;
    return rt::seconds_since_1970(midnight);
}

std::optional<std::int64_t> seconds_left_today(int category) {
    const int budget = budget_minutes(category);
    if (budget <= 0)
        return std::nullopt;
    // One midnight serves both lookups, so grants and played seconds belong to the same day even
    // if the date changes in between.
    const std::int64_t day = today_start();
    // A budget of 30 minutes with 15 granted allows 2700 seconds; after 2800 played, the result is
    // -100.
    const std::int64_t allowed =
        (static_cast<std::int64_t>(budget) + granted_minutes(day, category)) * 60;
    return allowed - seconds_counted_today(day).at(static_cast<size_t>(category));
}

bool budget_used_up(int category) {
    const std::optional<std::int64_t> left = seconds_left_today(category);
    // No budget means not used up, while exactly zero seconds left already counts as used up.
    return left && *left <= 0;
}

bool grant_minutes_today(int category, int minutes) {
    const bool grantable =
        has_budget_slot(category) || category == time_window_grant || category == day_limit_grant;
    if (!grantable || minutes <= 0)
        return false;
    // With a guard the minutes are its to keep, for the account the program runs as.
    if (guard_installed())
        return guard_grant(static_cast<std::uint32_t>(getuid()), category, minutes);
    record_grant(today_start(), category, minutes);
    return play_record_available();
}

std::string day_limit_box_name() {
    return "编辑框36"_gbk;
}

int day_limit_minutes() {
    auto box = shell::main_window().find<rt::RangeControl>(day_limit_box_name());
    return std::max(box.position(), 0);
}

bool counts_for_day_limit(int category) {
    return category != shell::parenting_flag;
}

std::optional<std::int64_t> seconds_left_in_day_limit() {
    const int limit = day_limit_minutes();
    if (limit <= 0)
        return std::nullopt;
    std::int64_t played = 0;
    const std::vector<std::int64_t> seconds = seconds_counted_today(today_start());
    // The index is the category number, and categories without a budget of their own are added
    // too.
    for (size_t category = 0; category < seconds.size(); ++category)
        if (counts_for_day_limit(static_cast<int>(category)))
            played += seconds[category];
    const std::int64_t granted = granted_minutes(today_start(), day_limit_grant);
    return (static_cast<std::int64_t>(limit) + granted) * 60 - played;
}

bool day_limit_used_up() {
    const std::optional<std::int64_t> left = seconds_left_in_day_limit();
    return left && *left <= 0;
}

} // namespace parental
