#include "playback_state.h"

#include "runtime/text.h"
#include "runtime/window.h"

namespace playback {

using namespace rt::literals;

std::string default_reading_face_name() {
    return "宋体"_gbk;
}

PlaybackState& playback_state() {
    // Never destroyed: the FLV window it holds must not be torn down after the toolkit at
    // exit, which would crash the process on its way out.
    static auto* state = new PlaybackState;
    return *state;
}

void reset_playback_state() {
    PlaybackState& state = playback_state();
    state.flv_player_window.reset();
    state = PlaybackState{};
}

} // namespace playback
