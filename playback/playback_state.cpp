#include "playback_state.h"

#include "runtime/window.h"

namespace playback {

PlaybackState& playback_state() {
    static PlaybackState state;
    return state;
}

void reset_playback_state() {
    PlaybackState& state = playback_state();
    state.flv_player_window.reset();
    state = PlaybackState{};
}

} // namespace playback
