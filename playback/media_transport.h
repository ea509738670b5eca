// The media player's play button and what it plays. After a pause the entry goes on only as a
// new one would start (the same gate, the same row); after its end or a stop it is a new play
// request and a new row. The time's refusal shows and the opening animation plays; a closed
// category or a spent budget only says so. The meter follows the player's pauses and ends.
#pragma once

namespace rt {
class Window;
}

namespace playback {

void resume_media();
void bind_media_transport(rt::Window& window);

} // namespace playback
