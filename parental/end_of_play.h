// What happens as play time ends, as the lock says it on every report: a friendly warning some
// minutes before (the parent's choice; none by default) with the minutes counting down on the
// stage, then at the stop the players reset, the words said and the opening animation played.
// The lock decides when: at the end with "N 分钟后停止" after those minutes; with
// "让当前内容播完" media that has a length plays out what it had left, and what has none (a
// game, a page, a text) stops after the same minutes, one at least.
#pragma once

#include "play_meter.h"

#include <optional>
#include <string>

namespace parental {

// The playing entry's end: the players reset and these words (GBK) shown (the entry hands in
// the play routine's reset, which parental cannot reach).
using StopPlayAction = void (*)(const std::string& words);
void set_stop_play_action(StopPlayAction action);
// Ends what plays at once, with these words (a guard that stopped answering).
void stop_play_now(const std::string& words);

// Follows the lock's answer to the tick's report.
void follow_lock_report(const std::optional<MeterReport>& report);

// The warning's text for this many minutes left (GBK).
std::string warning_text(int minutes_left);

} // namespace parental
