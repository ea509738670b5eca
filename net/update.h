// The online update check run once shortly after start-up.
#pragma once

namespace rt {
class Window;
}

namespace net {

void check_for_update();
// 时钟3 fires once: its tick stops the timer, then checks for an update.
void bind_update_timer(rt::Window& window);

} // namespace net
