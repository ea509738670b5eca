// The one gate every way to start play goes through: a double-click in any list, the recent
// list, a search, the media player's play after its end or a stop (a new entry), and its play
// after a pause (the same entry). It decides which category an entry counts for and whether
// it may play now: the category closed, the time window, the weekday, the record and the
// category's minutes, in that order.
#pragma once

#include "play_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace parental {

struct PlayDecision {
    PlayOutcome outcome = PlayOutcome::Played; // Played, or why it is refused
    int category = 0;                          // what it counts for (0: none)
    std::string words;                         // what the child is told when refused (GBK)
    // What a parent may grant more minutes for on the spot (play_budget's grant slots); none
    // when more minutes would not open it.
    std::optional<int> more_time_for;
};

// An entry named `name` (GBK) from a list of `listed_category` (1-16; 0 for the recent list, a
// search, or no list).
PlayDecision decide_play(int listed_category, std::string_view name);
// Play after a pause: the entry paused, of `category`, goes on only as a new one would start.
PlayDecision decide_resume(int category);

// Whether the refusal resets the players (the time window's, and a guard that does not
// answer), or leaves what plays alone.
bool refusal_resets_players(PlayOutcome outcome);

// The words for a closed category, a spent budget, the day's limit spent and a record that
// cannot be kept (GBK).
std::string closed_category_words();
std::string budget_spent_words(int category);
std::string day_spent_words();
std::string record_unavailable_words();
// The words while a guard is installed but does not answer (GBK).
std::string guard_missing_words();

// Whether the parent restricts anything beyond the time window: a category closed or a budget.
bool categories_restricted();

} // namespace parental
