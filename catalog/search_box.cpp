#include "search_box.h"

#include "runtime/text.h"
#include "runtime/window.h"

namespace catalog {

// FIXME: the search itself and the recent list (按钮1, 按钮2, 按钮8) come with the search
// work; for now the box can only be closed.
void bind_search_box(rt::Window& window) {
    using namespace rt::literals;
    window.bind("标签10"_gbk, rt::ControlEvent::LeftButtonPressed,
                [&window] { window.control("图片框2"_gbk).hide(); });
}

} // namespace catalog
