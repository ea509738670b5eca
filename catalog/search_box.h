// The search box 图片框2.
#pragma once

namespace rt {
class Window;
}

namespace catalog {

void bind_search_box(rt::Window& window);

} // namespace catalog
