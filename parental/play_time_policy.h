// Whether the child may play now, from the time window and weekday boxes of the settings
// panel and the local clock.
#pragma once

#include "runtime/clock.h"
#include "time_boxes.h"

#include <array>
#include <string>
#include <string_view>

namespace rt {
class Window;
}

namespace parental {

// Reads the panel's boxes afresh.
PlayTimeSettings read_play_time_settings(const rt::Window& window);
// The panel's settings as they hold today: the window's end moved on by the minutes a parent
// granted for today.
PlayTimeSettings todays_play_time_settings();

// Sets play_allowed from the live settings and the local clock, and answers it.
bool evaluate_play_time_policy();
// Runs evaluate_play_time_policy on every tick of 时钟4.
void bind_play_time_timer(rt::Window& window);

// What the player does with a refusal: evaluates the policy; when play is not allowed it shows
// the refusal message and answers the substitute animation, otherwise the requested item.
std::string play_time_gate(std::string_view requested_item);
std::string refusal_message();    // "小朋友，今天我们玩的时间到了哟！" (GBK)
std::string refusal_substitute(); // the program directory + "\ks.swf"

} // namespace parental
