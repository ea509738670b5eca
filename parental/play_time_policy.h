// The play-time timer 时钟4: every two seconds the lock in this process counts what plays, the
// program's copy of the lock's settings is taken afresh, and what plays is reported, the
// lock's answer deciding the warning, the end and the stop. The refusal's words and the
// animation that plays instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rt {
class Window;
}

namespace parental {

void bind_play_time_timer(rt::Window& window);
// What plays has left of its own length, in seconds (the entry hands in the players', which
// parental cannot reach); none for what has no length.
using LengthLeftSource = std::optional<std::int64_t> (*)();
void set_length_left_source(LengthLeftSource source);
// One tick's work, as 时钟4 runs it.
void play_time_tick();

std::string refusal_message();    // "小朋友，今天我们玩的时间到了哟！" (GBK)
std::string refusal_substitute(); // the program directory + "\ks.swf"

} // namespace parental
