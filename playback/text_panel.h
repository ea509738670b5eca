// The text-reading panel 分组框4: display settings of the text box, the reading buttons, and
// reading the name of a selected entry aloud.
#pragma once

#include <string>
#include <string_view>

namespace rt {
class Window;
}

namespace playback {

void bind_text_panel(rt::Window& window);

// Ends any reading aloud; the buttons keep their states. A newly loaded entry calls it.
void stop_reading_aloud();

// The name to announce for a play address: the file name without directory, cut at its last
// "." (GBK).
std::string announced_name(std::string_view address);

} // namespace playback
