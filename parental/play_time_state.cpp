#include "play_time_state.h"

#include "lock_link.h"
#include "lock_settings_copy.h"
#include "play_meter.h"

namespace parental {

PlayTimeState& play_time_state() {
    static PlayTimeState state;
    return state;
}

void reset_play_time_state() {
    play_time_state() = PlayTimeState{};
    forget_meter();
    close_lock();
    forget_lock_settings();
}

} // namespace parental
