// The play-time policy's share of the program-wide values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parental {

// A moment the play clock believed: UTC seconds, the monotonic clock's reading then
// (rt::monotonic_ms(), which counts sleep) and the boot it belongs to.
struct ClockAnchor {
    std::int64_t utc_seconds = 0;
    std::int64_t boot_ms = 0;
    std::string boot_id;
};

// Today's milliseconds of play per category (0-16), as the meter counted them in this run on
// top of what the settings file kept when the day's first count came.
struct DayTally {
    std::int64_t day_start = 0; // local seconds since 1970 of the day's midnight
    std::vector<std::int64_t> played_ms;
};

struct PlayTimeState {
    // 1 while the child may play, as the last evaluation found; 0 otherwise.
    int play_allowed = 0;
    // What the play clock counts from within this boot: the computer's clock is believed only
    // while it stays near this anchor moved on by the monotonic clock.
    std::optional<ClockAnchor> anchor;
    // Whether the computer's clock is off the anchor now (its jump was noted once).
    bool jump_noted = false;
    // When the time mark was last written (rt::monotonic_ms()) and the local day it named;
    // none while this run has not written one.
    std::optional<std::int64_t> mark_written_ms;
    std::int64_t mark_written_day = 0;
    std::optional<DayTally> day_tally;
    // With a guard: whether the panel has taken its settings in this run, and the words of the
    // end it reported for what plays (none while play may go on).
    bool guard_settings_taken = false;
    std::optional<std::string> guard_end_words;
    // With a guard: the seconds it said are left to what plays (its window, the budget and the
    // day's limit, its grants included); none for no end in sight.
    std::optional<std::int64_t> guard_seconds_left;
    // The end of play: whether the last tick allowed play, whether its warning was shown, and
    // when what plays is to stop (rt::monotonic_ms()).
    bool was_allowed = false;
    bool warned = false;
    std::optional<std::int64_t> stop_due_ms;
};

PlayTimeState& play_time_state();
// Back to the initial values (program start, and tests).
void reset_play_time_state();

} // namespace parental
