// The media player's play button after a pause or a stop: play goes on only while the parent
// allows it, as for a new entry; otherwise the refusal shows and the opening animation plays.
#pragma once

namespace rt {
class Window;
}

namespace playback {

void resume_media();
void bind_media_transport(rt::Window& window);

} // namespace playback
