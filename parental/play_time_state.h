// The play-time policy's share of the program-wide values.
#pragma once

namespace parental {

struct PlayTimeState {
    // 1 while the child may play, as the lock last answered; 0 after a refusal for the time.
    int play_allowed = 0;
    // Whether the warning before the end was shown for the end now coming.
    bool warned = false;
};

PlayTimeState& play_time_state();
// Back to the initial values (program start, and tests): the lock's link is closed, its copy
// of the settings and the meter forgotten.
void reset_play_time_state();

} // namespace parental
