// Builds sprites whose own timelines animate one character, frame by frame, from a function
// of the frame number. Sprites loop by themselves, so each moving thing keeps its own rhythm.
#pragma once

#include "swf_writer.h"

#include <functional>

namespace lanmei::swf {

// Where the character stands in frame `frame` of `frame_count`.
using Pose = std::function<Placement(int frame, int frame_count)>;

Timeline animated(std::uint16_t character, int frame_count, const Pose& pose);

// A sprite that shows nothing and waits in frame 1 until a script plays it (gotoAndPlay(2));
// then `character` appears for `frame_count` frames, posed frame by frame, with an optional
// sound at the start, and the sprite returns to waiting.
struct Effect {
    std::uint16_t character = 0;
    int frame_count = 0;
    Pose pose;
    std::optional<std::uint16_t> sound;
    // Extra script for the last frame, run before returning to the waiting frame.
    std::optional<ActionAssembler> on_finish;
};
Timeline waiting_effect(const Effect& effect);

// Frame 1 script that stops a timeline where it is.
ActionAssembler stop_here();

} // namespace lanmei::swf
