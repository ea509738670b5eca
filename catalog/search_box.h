// The search box 图片框2 and the toolbar's two list buttons: 按钮2 "常用" shows the recent list,
// 按钮1 "搜索" opens the box, whose 按钮8 (or Return in 编辑框11) searches the data folder for
// names holding the text of 编辑框11 and shows them ("so.ini"), or "没有找到" over the empty list.
#pragma once

#include <optional>
#include <string_view>

namespace rt {
class Window;
}

namespace catalog {

void bind_search_box(rt::Window& window);

// 按钮8 pressed, or Return in 编辑框11.
void on_search_pressed();

// The search box's report handler: with a path (on the walking thread) it adds the file's name
// to search_results, passing over "ini" and "asp" files; without one (on the GUI thread) it
// writes "so.ini", newest match first, and shows it in the content list.
void on_search_report(std::optional<std::string_view> path);

} // namespace catalog
