// A record of what the child played, for the parent's page and the daily budgets: each play
// request with its start, how long it played, its category and name, and whether it was refused
// and why. Kept in a small SQLite database beside the program; nothing leaves the computer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parental {

enum class PlayOutcome {
    Played = 0,
    RefusedWindow = 1,  // outside the daily time window
    RefusedWeekday = 2, // a weekday that is not ticked
    RefusedClosed = 3,  // the category is closed
    RefusedBudget = 4,  // the category's minutes for today are used up
};

struct PlayEntry {
    std::int64_t start = 0;   // local time, seconds since 1970 (rt::seconds_since_1970)
    std::int64_t seconds = 0; // how long it played
    int category = 0;         // open-flag number 1-16, 0 for none
    std::string name;         // GBK
    PlayOutcome outcome = PlayOutcome::Played;
};

// "\播放记录.db" after the program directory (GBK).
std::string play_record_path();

// The entry starts now: the one before it ends here.
void record_play_start(int category, std::string_view name);
// A refused request: ends the entry before it, and is kept with the reason.
void record_refusal(int category, std::string_view name, PlayOutcome why);
// The entry playing ends now (the next request, the end of the media, the end of play).
void record_play_end();
// Called on every tick of the play-time timer: writes how long the entry has played about once
// a minute, so that a program ended by force loses at most that minute.
void note_play_progress();
// Called on the tick with whether the media player plays and whether it played to its end: an
// entry it was seen playing ends at the end of the media (a pause does not end it).
void note_media_state(bool playing, bool ended);
// Ends the entry and closes the database (the program's end, and tests).
void close_play_record();

// Seconds played today (the day of `today_start`, local seconds since 1970 of its midnight)
// per open-flag number 0-16, the entry playing included up to now.
std::vector<std::int64_t> seconds_played_since(std::int64_t today_start);
// Minutes per category (0-16) for each of `days` days ending with the day starting at
// `today_start`, oldest first.
std::vector<std::vector<double>> minutes_by_day(std::int64_t today_start, int days);
// The latest entries, newest first.
std::vector<PlayEntry> latest_entries(int count);
// Every entry, oldest first.
std::vector<PlayEntry> all_entries();

// Minutes the parent granted a category on the day starting at `day_start`.
void record_grant(std::int64_t day_start, int category, int minutes);
int granted_minutes(std::int64_t day_start, int category);

// Drops entries that started before `before` (local seconds since 1970).
void prune_entries_before(std::int64_t before);

} // namespace parental
