/*
 * Keeps one shared state, built on first use.
 */
#include "play_time_state.h"

namespace parental {

PlayTimeState& play_time_state() {
    static PlayTimeState state;
    return state;
}

void reset_play_time_state() {
    // Assigned in place: references already held stay valid.
    play_time_state() = PlayTimeState{};
}

} // namespace parental
