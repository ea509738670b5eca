// What plays now, as the program knows it: its category, whether it plays in the media
// player (whose pause and end the meter follows) and whether that is paused. The lock opened
// the entry when it let the play request through; the meter reports it on the same
// connection every tick, tells the lock of a pause at once, and ends it: media stopped or
// played to its end, the players' reset, the next play request, the program's end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parental {

// The entry the lock let through starts now; `media` says it plays in the media player.
void start_meter(int category, std::string_view name, bool media);
// The entry playing ends now (the lock is told).
void end_meter();
// The entry could not play (nothing to fetch, a file the player cannot read): the lock keeps
// it as such, counting no time, and it ends.
void meter_could_not_play();
// The media player's state: paused stops the count, playing goes on with it, and stopped or
// ended (after it was seen playing) ends the entry.
void meter_media_state(bool playing, bool paused, bool ended);
// The tick's report of what plays, with the seconds the media has left where it has a length;
// the lock's reply, none when nothing is metered or the lock did not answer.
struct MeterReport {
    bool answered = false;
    std::string reply;
};
std::optional<MeterReport> report_to_lock(std::optional<std::int64_t> media_seconds_left);

// What plays now: its category, or none when nothing is metered.
std::optional<int> metered_category();
bool meter_paused();
bool meter_is_media();
// Forgets what plays without telling the lock (a new program's start, and tests).
void forget_meter();

} // namespace parental
