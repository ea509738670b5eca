// The one gate every way to start play goes through: a double-click in any list, the recent
// list, a search, the media player's play after its end or a stop (a new entry), and its play
// after a pause (the same entry). The lock decides; the program only says which category the
// catalogs in its folder give the entry, and does what the lock answers.
#pragma once

#include "lock/lock_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace parental {

using PlayOutcome = lock::Outcome;

struct PlayDecision {
    PlayOutcome outcome = PlayOutcome::Played; // Played, or why it is refused
    int category = 0;                          // what it counts for (0: none)
    std::string words;                         // what the child is told when refused (GBK)
    // What a parent may grant more minutes for on the spot (a category, the window's end or
    // the day's limit); none when more minutes would not open it.
    std::optional<int> more_time_for;
    // Whether the refusal resets the players and plays the opening animation (the time's, and
    // a guard that does not answer), or leaves what plays alone.
    bool resets_players = false;
};

// An entry named `name` (GBK) from a list of `listed_category` (1-16; 0 for the recent list, a
// search, or no list).
PlayDecision decide_play(int listed_category, std::string_view name);
// Play after a pause: the entry paused, of `category`, goes on only as a new one would start.
PlayDecision decide_resume(int category, std::string_view name);

// The words for a closed category, a spent budget, the day's limit spent, a record that
// cannot be kept, requests too fast, and a guard installed that does not answer (GBK).
std::string closed_category_words();
std::string budget_spent_words(int category);
std::string day_spent_words();
std::string record_unavailable_words();
std::string too_fast_words();
std::string guard_missing_words();
// The words for the end of play the lock gives ("window", "budget", "day" ...), for what
// plays of the category.
std::string end_words(std::string_view why, int category);

} // namespace parental
