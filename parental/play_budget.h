// Daily budgets per category: the parent gives each of the bar's 15 categories a number of
// minutes a day (0: no budget, the default) and may grant more for today. A category whose
// minutes are used up refuses new entries, and what plays of it ends as play ends at the end of
// the time window; the parenting topics are never counted.
#pragma once

#include "play_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace parental {

inline constexpr int budgeted_categories = 15;

// The up-down box on the parents' page that holds a category's minutes (GBK name).
std::string budget_box_name(int category);
// The live budget of a category in minutes; 0 for none and for the parenting topics.
int budget_minutes(int category);
// Whether any category has a budget.
bool any_budget();
// Midnight of the day the play clock believes it is (local seconds since 1970).
std::int64_t today_start();
// Seconds the category may still play today (budget and grants, less what was played; below
// zero when it went over); none when it has no budget.
std::optional<std::int64_t> seconds_left_today(int category);
bool budget_used_up(int category);

// What a grant of more minutes today is for, beside a category (1-15): the time window's end
// and the day's limit.
inline constexpr int time_window_grant = 0;
inline constexpr int day_limit_grant = -1;
// Adds minutes to a category's budget for today, or to the window's end or the day's limit
// (with a guard: for the account the program runs as, counted from now by the guard itself);
// false when they were not kept.
bool grant_minutes_today(int category, int minutes);

// One limit for the whole day, beside the categories' budgets: every category together (the
// parenting topics never count) may play this many minutes a day; 0, the default, is none.
// The up-down box on the parents' page that holds it (GBK name).
std::string day_limit_box_name();
int day_limit_minutes();
// Whether what plays for this category counts against the day's limit.
bool counts_for_day_limit(int category);
// Seconds every category together may still play today (below zero when it went over); none
// without a limit.
std::optional<std::int64_t> seconds_left_in_day_limit();
bool day_limit_used_up();

} // namespace parental
