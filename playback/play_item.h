// The one play routine, the address of a named content file, and the players it chooses from.
#pragma once

#include "net/http_deadline.h"

#include <string>
#include <string_view>

namespace playback {

// The address to play a content file by: a fresh local copy in the data directory, or its
// address on the service while a refresh downloads in the background.
// The start-up passes its deadline, so that a silent service cannot hold the window back.
std::string resolve_named_content(std::string_view file_name);
std::string resolve_named_content(std::string_view file_name, const net::RequestDeadline& deadline);
// Asks the play-time policy, stops every player, then plays the address in the player its
// last three characters choose.
void play_item(std::string address);
// Hides and stops every player.
void reset_players();

} // namespace playback
