// Daily budgets per category: the parent gives each of the bar's 15 categories a number of
// minutes a day (0: no budget, the default) and may grant more for today. A category whose
// minutes are used up refuses new entries as the time window does; the parenting topics are
// never counted.
#pragma once

#include "play_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace parental {

inline constexpr int budgeted_categories = 15;

// The up-down box on the parents' page that holds a category's minutes (GBK name).
std::string budget_box_name(int category);
// Midnight of the day the play clock believes it is (local seconds since 1970).
std::int64_t today_start();
// Seconds the category may still play today (budget and grants, less what was played); none
// when it has no budget.
std::optional<std::int64_t> seconds_left_today(int category);
bool budget_used_up(int category);

// Whether an entry of this category may start now: the time window and weekday first, then the
// category's budget.
PlayOutcome play_refusal(int category);

// Adds minutes to a category's budget for today.
void grant_minutes_today(int category, int minutes);

} // namespace parental
