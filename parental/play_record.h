// A record of what the child played, for the parent's page and the daily budgets: each play
// request with its start, how long it played, its category and name, and whether it was refused
// and why; and what else the parent should know (the computer's clock moved, wrong passwords).
// Kept in a small SQLite database beside the program; nothing leaves the computer. What plays
// now is the meter's (play_meter.h), which writes its rows here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parental {

enum class PlayOutcome {
    Played = 0,
    RefusedWindow = 1,   // outside the daily time window
    RefusedWeekday = 2,  // a weekday that is not ticked
    RefusedClosed = 3,   // the category is closed (or the entry may be of a closed one)
    RefusedBudget = 4,   // the category's minutes for today are used up
    CouldNotPlay = 5,    // the entry could not be fetched or opened; no time counted
    RefusedNoRecord = 6, // a budgeted category while the record cannot be kept
    RefusedNoGuard = 7,  // a guard is installed and does not answer
};

struct PlayEntry {
    std::int64_t start = 0;   // local time, seconds since 1970 (rt::seconds_since_1970)
    std::int64_t seconds = 0; // how long it played
    int category = 0;         // open-flag number 1-16, 0 for none
    std::string name;         // GBK
    PlayOutcome outcome = PlayOutcome::Played;
};

enum class NoteKind {
    ClockJump = 1,     // amount: seconds the computer's clock stood off the believed time
    WrongPassword = 2, // amount: wrong tries in a row so far
};

struct RecordNote {
    std::int64_t at = 0; // local seconds since 1970
    NoteKind kind = NoteKind::ClockJump;
    std::int64_t amount = 0;
};

// "\播放记录.db" after the program directory (GBK).
std::string play_record_path();

// Whether the record is kept: the database opens (or opened) and its last write landed. A
// folder or a read-only file under its name, a newer program's database or a full disk all
// answer false.
bool play_record_available();

// A new row; its id, or 0 when it could not be written.
std::int64_t insert_play_row(std::int64_t start, int category, std::string_view name,
                             PlayOutcome outcome);
// How long a row played, and what came of it.
void write_row_seconds(std::int64_t row, std::int64_t seconds);
void write_row_outcome(std::int64_t row, PlayOutcome outcome);
// A refused request, kept with its reason; nothing that plays is touched.
void record_refusal(int category, std::string_view name, PlayOutcome why);
// The category a played name was last counted for (not 0); none when it never was.
std::optional<int> last_category_counted(std::string_view name);

void note_clock_jump(std::int64_t at, std::int64_t off_by_seconds);
void note_wrong_password(std::int64_t at, int tries_in_a_row);
std::vector<RecordNote> latest_notes(int count);

// Closes the database (the program's end, and tests); the next use opens it again.
void close_play_record();

// Seconds played today (the day of `today_start`, local seconds since 1970 of its midnight)
// per open-flag number 0-16, as written.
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

// Drops entries and notes from before `before` (local seconds since 1970).
void prune_entries_before(std::int64_t before);

} // namespace parental
