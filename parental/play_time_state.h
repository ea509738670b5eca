// The play-time policy's share of the program-wide values.
#pragma once

namespace parental {

struct PlayTimeState {
    // 1 while the child may play, as the last evaluation found; 0 otherwise.
    int play_allowed = 0;
};

PlayTimeState& play_time_state();
// Back to the initial values (program start, and tests).
void reset_play_time_state();

} // namespace parental
