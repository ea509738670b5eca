// A double-click on the content list: record the name, keep the local copy fresh, play.
#pragma once

#include "parental/play_gate.h"

#include <string>
#include <string_view>

namespace rt {
class Window;
}

namespace playback {

// The double-click handler of 超级列表框1.
void activate_list_entry();
// A play request the lock refused (it keeps the refusal in its record): the time's refusal,
// and a guard that does not answer, reset the players and play the opening animation; any
// other only says its words, and what plays goes on.
void refuse_entry(const parental::PlayDecision& decision);
// Puts the name at the top of "cy.txt" unless the file holds it already.
void record_recent_name(std::string_view name);
// "蓝莓小屋" + label + "版" + five spaces + title.
std::string playing_caption(std::string_view label, std::string_view title);

void bind_content_list(rt::Window& window);

} // namespace playback
