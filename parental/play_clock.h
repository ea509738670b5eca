// The moment the play-time policy decides by. The computer's clock is the child's to move, so
// the program keeps the latest time it has seen (in the settings file across starts, written
// with the settings, every few minutes, at a new day and at the end) and does
// not believe a clock that falls more than two minutes behind it; when the content service's
// clock was read at start-up, its time of day decides.
#pragma once

#include "runtime/clock.h"

#include <string>

namespace parental {

struct PlayMoment {
    rt::LocalDateTime when;     // the date and time of day the policy uses
    bool from_server = false;   // the time of day is the service's
    bool local_believed = true; // the computer's clock did not fall behind
};

// How far the computer's clock may fall behind the latest time seen before it is not believed
// (a clock set right by the system may step back a little).
inline constexpr int believed_drift_seconds = 120;

PlayMoment play_moment();

// The latest time seen, as the settings file keeps it: section, key and text.
std::string time_mark_section();
std::string time_mark_key();
// The latest time seen, as text, noted as the one the file now keeps (the caller writes it).
std::string take_time_mark();
// Takes the latest time from the settings file, if later than what this run has seen.
void load_time_mark();
// Writes the latest time seen to the settings file, when the file exists.
void save_time_mark();

} // namespace parental
