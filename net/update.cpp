#include "update.h"

#include "runtime/text.h"
#include "runtime/window.h"

namespace net {

// FIXME: the version check lands with the online update work.
void check_for_update() {}

void bind_update_timer(rt::Window& window) {
    using namespace rt::literals;
    window.bind("时钟3"_gbk, rt::ControlEvent::Tick, [&window] {
        window.find<rt::Timer>("时钟3"_gbk).set_interval_ms(0);
        check_for_update();
    });
}

} // namespace net
