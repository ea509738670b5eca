// The play-time policy's share of the program-wide values.
#pragma once

#include <cstdint>
#include <optional>

namespace parental {

struct PlayTimeState {
    // 1 while the child may play, as the last evaluation found; 0 otherwise.
    int play_allowed = 0;
    // The latest moment the play clock believed (seconds since 1970, local time) and when it
    // did (rt::monotonic_ms()): a computer clock that falls behind it is not believed.
    bool has_reference = false;
    std::int64_t reference_seconds = 0;
    std::int64_t reference_ms = 0;
    // The latest time the settings file holds; none while the file has none.
    std::optional<std::int64_t> saved_seconds;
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
