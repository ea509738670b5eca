// What happens as play time ends, as the parent chose on the panel: a friendly warning some
// minutes before (0: none, the default), and at the end either letting what plays finish (the
// default) or stopping it after a grace of some minutes. "The end" is the earliest of the
// window's end time, midnight into a weekday that is not ticked, and the playing entry's
// category running out of its minutes.
#pragma once

#include "play_time_policy.h"

#include <optional>

namespace parental {

struct EndOfPlayOptions {
    int warning_minutes = 0;    // 编辑框13
    bool stop_at_end = false;   // 组合框3: "让当前内容播完" (0) or "分钟后停止" (1)
    int stop_after_minutes = 5; // 编辑框14
};
EndOfPlayOptions read_end_of_play_options(const rt::Window& window);

// The playing entry's end: the players reset and these words (GBK) shown (the entry hands in
// the play routine's reset, which parental cannot reach).
using StopPlayAction = void (*)(const std::string& words);
void set_stop_play_action(StopPlayAction action);
// Ends what plays at once, with these words (a guard that stopped answering).
void stop_play_now(const std::string& words);

// Runs at every tick of 时钟4 after the evaluation: warns, and stops what plays when due.
void watch_end_of_play(bool allowed, const rt::LocalDateTime& now);

// The warning's text for this many minutes left (GBK).
std::string warning_text(int minutes_left);

} // namespace parental
