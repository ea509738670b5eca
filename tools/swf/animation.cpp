/*
 * Turns a pose function into timeline frames: the character is placed once at depth 1, then moved
 * there in each later frame. Poses get zero-based frame numbers. In the effect an empty stopped
 * frame comes first, so pose 0 lands on timeline frame 2.
 */
#include "animation.h"

namespace lanmei::swf {

Timeline animated(std::uint16_t character, int frame_count, const Pose& pose) {
    Timeline timeline;
    constexpr std::uint16_t depth = 1;
    timeline.place(depth, character, pose(0, frame_count)).show_frame();
    for (int frame = 1; frame < frame_count; ++frame)
        timeline.move(depth, pose(frame, frame_count)).show_frame();
    return timeline;
}

Timeline waiting_effect(const Effect& effect) {
    Timeline timeline;
    constexpr std::uint16_t depth = 1;
    timeline.action(stop_here()).show_frame();
    for (int frame = 0; frame < effect.frame_count; ++frame) {
        Placement placement = effect.pose(frame, effect.frame_count);
        if (frame == 0) {
            timeline.place(depth, effect.character, placement);
            if (effect.sound)
                timeline.start_sound(*effect.sound);
        } else {
            timeline.move(depth, placement);
        }
        if (frame == effect.frame_count - 1) {
            // The jump is appended to a copy of the caller's script, so that script runs first.
            // With a frame_count of 1 this frame both places and finishes.
            ActionAssembler finish = effect.on_finish.value_or(ActionAssembler{});
            // Back to the empty waiting frame; going there removes the character again.
            finish.goto_frame(0).op(Op::stop);
            timeline.action(finish);
        }
        timeline.show_frame();
    }
    return timeline;
}

ActionAssembler stop_here() {
    ActionAssembler code;
    code.op(Op::stop);
    return code;
}

} // namespace lanmei::swf
