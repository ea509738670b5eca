// The one play routine, the address of a named content file, and the players it chooses from.
#pragma once

#include "net/http_deadline.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace playback {

// The address to play a content file by: a fresh local copy in the data directory, or its
// address on the service while a refresh downloads in the background.
// The start-up passes its deadline, so that a silent service cannot hold the window back.
std::string resolve_named_content(std::string_view file_name);
std::string resolve_named_content(std::string_view file_name, const net::RequestDeadline& deadline);
// Stops every player, then plays the address in the player its last three characters choose.
// What it plays is no entry of the child's (the opening animation) and is not metered.
void play_item(std::string address);
// The same for an entry the lock let through: it is metered for `category` from now on.
void play_entry(std::string address, int category, std::string_view name);
// After a refusal already said (the time's, the end of play): every player stops and the
// opening animation beside the program plays.
void play_refusal_substitute();
// Hides and stops every player; what was metered ends.
void reset_players();
// Seconds what plays has left of its own length: the media player's media, or the FLV
// window's video from its start; none for what has no length (a game, a page, a text).
std::optional<std::int64_t> seconds_left_to_play();

} // namespace playback
