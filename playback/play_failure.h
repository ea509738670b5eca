// Friendly words when an entry cannot play: a file missing or damaged, an address that answers
// with an error, a service that does not answer. A child sees them in the player's place
// instead of a silent black stage.
#pragma once

#include <string>

namespace rt {
class Window;
}

namespace playback {

// "这个节目现在打不开，等一会儿再试试吧" (GBK).
std::string play_failure_words();
// Shows the words over the player's place until the next entry plays.
void show_play_failure();
// Takes them away, when they show (a notice of the play time stays).
void hide_play_failure();
// The media and Flash players say when they cannot open or read what they were given.
void bind_play_failures(rt::Window& window);

} // namespace playback
