// The category buttons: the top bar and the topic buttons on the pages of the topic panel.
// Both the layout and the click handlers read these tables.
#pragma once

#include <span>
#include <string>

namespace shell {

struct TopCategory {
    int number;          // 超级按钮N
    const char* caption; // UTF-8, two lines separated by "\r\n"
    const char* catalog; // UTF-8 list path, "\data\....ini"; null for the topic button
};

struct TopicButton {
    int number;          // 超级按钮N, also its sync slot
    int page;            // 0-based page of 高级选择夹1
    const char* caption; // UTF-8
    int column;          // 1 or 2
    int row;             // 0-9
};

// 超级按钮1 ... 超级按钮15 and 超级按钮78, in bar order.
std::span<const TopCategory> top_categories();
std::span<const TopicButton> topic_buttons();
// The seven page titles of 高级选择夹1 (UTF-8), in order.
std::span<const char* const> topic_page_titles();
// Pages whose topic catalogs carry the page title before the caption ("新生儿免疫接种.ini").
bool topic_page_prefixes_title(int page);

constexpr int parenting_button_number = 78;
// The parent's open flag (选择框16) of the parenting topics; flags 1-15 are the bar's buttons.
constexpr int parenting_flag = 16;
// The name (GBK) of the category button an open flag stands for: 超级按钮N, or 超级按钮78 for
// the topics.
std::string category_button_name(int flag);

} // namespace shell
