// The moment the play-time policy decides by. The computer's clock is the child's to move, so
// the program counts time with the system's monotonic clock (which counts sleep) from a moment
// it believed: within one boot a computer clock that runs more than two minutes ahead of or
// behind that count is not believed. Across boots the latest time seen (kept in the settings
// file, written with the settings, every few minutes, at a new day and at the end) is a floor:
// a clock moved back behind it is not believed, one moved forward is. When the content
// service's clock was read at start-up, its date and time of day decide, moved on by the
// monotonic clock.
#pragma once

#include "runtime/clock.h"

#include <cstdint>
#include <string>

namespace parental {

struct PlayMoment {
    rt::LocalDateTime when;     // the local date and time the policy uses
    bool from_server = false;   // the service's clock decided
    bool local_believed = true; // the computer's clock stayed near the believed count
};

// How far the computer's clock may stray from the believed count (a clock set right by the
// system may step a little).
inline constexpr int believed_drift_seconds = 120;

PlayMoment play_moment();
// Writes the time mark when the last was written some minutes ago or on another day, or never
// in this run; the play-time timer calls it.
void keep_time_mark_fresh();
// The local seconds since 1970 of play_moment().
std::int64_t play_moment_seconds();

// The latest time seen, as the settings file keeps it: section, key and text
// ("UTC seconds,zone offset,boot id,monotonic ms").
std::string time_mark_section();
std::string time_mark_key();
// The believed time as the mark's text, noted as the one the file now keeps (the caller writes
// it).
std::string take_time_mark();
// Takes the time mark from the settings file: within the same boot it becomes the count's
// anchor, from another boot a floor. A mark of the first versions (local seconds) is a floor.
void load_time_mark();
// Writes the time mark (and today's tally) to the settings file, when the file exists.
void save_time_mark();

} // namespace parental
