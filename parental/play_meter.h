// The one place that knows what plays now, since when and for which category. Every player
// feeds it: an entry starts at its play request and counts while it is shown, until the next
// request, the players' reset or the program's end; paused media does not count, and media
// stopped or played to its end ends the entry. The seconds land in the play record as they are
// counted, split at midnight so that each day gets its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace parental {

// The entry starts now and counts for `category` (0: none); the one before it ends here.
// `media` says it plays in the media player, whose pause and end the meter follows.
void start_meter(int category, std::string_view name, bool media);
// The entry playing ends now.
void end_meter();
// The entry could not play (nothing to fetch, a file the player cannot read): it is kept as
// such, counts no time, and ends.
void meter_could_not_play();
// The media player's state: paused stops the count, playing goes on with it, and stopped or
// ended (after it was seen playing) ends the entry.
void meter_media_state(bool playing, bool paused, bool ended);
// Counts the time since the last look into the record; the play-time timer calls it, and so
// does everything that reads today's seconds.
void advance_meter();

// What plays now: its category, or none when nothing is metered.
std::optional<int> metered_category();
// Whether the entry playing is media that the media player has paused.
bool meter_paused();

} // namespace parental
