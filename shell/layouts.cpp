#include "layouts.h"

#include "artwork.h"
#include "build_settings.h"
#include "category_tables.h"
#include "runtime/text.h"

#include <string>

namespace shell {
namespace {

using namespace rt::literals;
using rt::ControlKind;
using rt::ControlSpec;

// Kept in UTF-8, so each label that shows it converts it first.
constexpr const char* close_mark = "╳";

// The parent's names of the categories, by open-flag number less one.
std::span<const char* const> category_captions() {
    // Static, because the returned span points into the array and must outlive the call. The order
    // is fixed by the flags: index 0 belongs to 选择框1 and index 15, 育儿大全, to 选择框16.
    static constexpr const char* captions[] = {"儿童故事", "成语故事", "童话故事", "中文儿歌",
                                               "英文儿歌", "中文童谣", "中文诗词", "拼音学习",
                                               "百科常识", "益智游戏", "数学学习", "语文学习",
                                               "外语学习", "MP3欣赏",  "MTV电影",  "育儿大全"};
    return captions;
}

// Takes name, parent and text already in GBK. An empty parent puts the control on the window
// itself; otherwise left and top count from the parent's corner. Fields not set here keep the
// defaults of ControlSpec, so callers change the returned value before they push it.
ControlSpec control(std::string name, ControlKind kind, std::string parent, int left, int top,
                    int width, int height, std::string text = {}, bool visible = true) {
    ControlSpec spec;
    spec.name = std::move(name);
    spec.kind = kind;
    spec.parent = std::move(parent);
    spec.left = left;
    spec.top = top;
    spec.width = width;
    spec.height = height;
    spec.text = std::move(text);
    spec.visible = visible;
    return spec;
}

// Converts each item from UTF-8, so callers pass plain literals here, unlike the GBK text that
// control takes.
ControlSpec with_items(ControlSpec spec, std::initializer_list<const char*> items) {
    for (const char* item : items)
        spec.items.push_back(rt::utf8_to_gbk(item));
    return spec;
}

// Serves the settings panel only: the parent is fixed to 分组框6 and the top to 14, the row of the
// opening hours. A caller that wants another row overwrites top afterwards, as 编辑框13 and 编辑框14 do.
// The lower bound is always 0.
ControlSpec up_down(const char* name, int left, int maximum, const char* text) {
    ControlSpec spec = control(rt::utf8_to_gbk(name), ControlKind::UpDownEditBox, "分组框6"_gbk,
                               left, 14, 24, 20, rt::utf8_to_gbk(text));
    spec.range_min = 0;
    spec.range_max = maximum;
    return spec;
}

// Starts ticked, so a box that should be off by default must be cleared by the caller, as 选择框25
// is.
ControlSpec ticked_box(std::string name, std::string parent, int left, int top, int width,
                       std::string caption) {
    ControlSpec spec = control(std::move(name), ControlKind::CheckBox, std::move(parent), left, top,
                               width, 16, std::move(caption));
    spec.checked = true;
    return spec;
}

// The stem is converted and the digits appended as they are, since ASCII digits have the same
// bytes in GBK.
std::string numbered(const char* stem, int number) {
    return rt::utf8_to_gbk(stem) + std::to_string(number);
}

void add_category_bar(rt::WindowSpec& window) {
    int index = 0;
    for (const TopCategory& category : top_categories()) {
        bool parenting = category.number == parenting_button_number;
        // Buttons stand 48 pixels apart and are 46 wide, which leaves a gap of 2. Number 15 starts
        // at 8 + 48 * 14 = 680 and ends at 726; number 78 would land far outside by this formula,
        // so it gets its own place at 730.
        int left = parenting ? 730 : 8 + 48 * (category.number - 1);
        ControlSpec button =
            control(numbered("超级按钮", category.number), ControlKind::SuperButton, {}, left, 8,
                    46, 40, rt::utf8_to_gbk(category.caption));
        // The index moves on only for buttons that get a note, so the bar's order sets the pitch
        // and the topic button stays without a sound.
        if (!parenting)
            button.sound = category_button_sound(index++);
        window.controls.push_back(std::move(button));
    }
}

void add_toolbar_and_list(rt::WindowSpec& window) {
    auto& c = window.controls;
    // The frame is exactly as wide as its three buttons need: the last starts at 124 and is 48
    // wide, which makes 172. Widening a button means moving the others or the frame.
    c.push_back(control("图片框1"_gbk, ControlKind::PictureBox, {}, 606, 53, 172, 24));
    c.push_back(control("按钮2"_gbk, ControlKind::Button, "图片框1"_gbk, 0, 0, 48, 24, "常用"_gbk));
    c.push_back(
        control("按钮1"_gbk, ControlKind::Button, "图片框1"_gbk, 62, 0, 48, 24, "搜索"_gbk));
    c.push_back(
        control("按钮3"_gbk, ControlKind::Button, "图片框1"_gbk, 124, 0, 48, 24, "设置"_gbk));

    ControlSpec list = control("超级列表框1"_gbk, ControlKind::ListView, {}, 608, 80, 172, 408);
    // The two columns that show fit beside the vertical scroll bar (the list's 172 pixels less
    // the skin's frame and the bar leave 152), the second wide enough for its title.
    list.columns = {{"文件名"_gbk, 118}, {"播放地址"_gbk, 0}, {"状态"_gbk, 34}};
    list.has_background = true;
    list.background = {221, 255, 255};
    c.push_back(std::move(list));
}

void add_topic_panel(rt::WindowSpec& window) {
    auto& c = window.controls;
    // Hidden until a topic category is chosen: its 60-odd buttons are made then.
    ControlSpec panel =
        control("分组框3"_gbk, ControlKind::GroupBox, {}, 491, 80, 175, 422, {}, false);
    panel.made_on_first_use = true;
    c.push_back(std::move(panel));
    c.push_back(control("标签2"_gbk, ControlKind::Label, "分组框3"_gbk, 156, -2, 13, 16,
                        rt::utf8_to_gbk(close_mark)));
    ControlSpec tabs =
        control("高级选择夹1"_gbk, ControlKind::TabControl, "分组框3"_gbk, 3, 15, 168, 403);
    for (const char* title : topic_page_titles())
        tabs.items.push_back(rt::utf8_to_gbk(title));
    tabs.font_face = "宋体"_gbk;
    tabs.font_points = 9;
    c.push_back(std::move(tabs));
    for (const TopicButton& topic : topic_buttons()) {
        ControlSpec button = control(numbered("超级按钮", topic.number), ControlKind::SuperButton,
                                     "高级选择夹1"_gbk, topic.column == 1 ? 16 : 89,
                                     80 + 32 * topic.row, 64, 23, rt::utf8_to_gbk(topic.caption));
        button.page = topic.page;
        c.push_back(std::move(button));
    }
}

void add_search_box(rt::WindowSpec& window) {
    auto& c = window.controls;
    // Covers part of the content list, which begins at 608, so it has to be added after the list.
    c.push_back(control("图片框2"_gbk, ControlKind::PictureBox, {}, 536, 80, 232, 80, {}, false));
    c.push_back(control("编辑框11"_gbk, ControlKind::EditBox, "图片框2"_gbk, 8, 17, 152, 20));
    c.push_back(
        control("按钮8"_gbk, ControlKind::Button, "图片框2"_gbk, 168, 15, 56, 24, "搜索"_gbk));
    c.push_back(control("透明标签7"_gbk, ControlKind::TransparentLabel, "图片框2"_gbk, 8, 48, 216,
                        24, "本功能只能搜索已经下载到电脑上的文件！"_gbk));
    c.push_back(control("标签10"_gbk, ControlKind::Label, "图片框2"_gbk, 216, -2, 13, 16,
                        rt::utf8_to_gbk(close_mark)));
}

void add_players_and_text_panel(rt::WindowSpec& window) {
    auto& c = window.controls;
    // This box, the text panel, the media player and the Flash player all have their corner at 8,
    // 56. Only this one starts visible; code that shows another has to hide what stood there.
    c.push_back(control("分组框5"_gbk, ControlKind::GroupBox, {}, 8, 56, 424, 320));
    c.push_back(
        control("超文本浏览框3"_gbk, ControlKind::HtmlView, "分组框5"_gbk, -2, -2, 304, 208));

    // Used both as the group box's name and as the parent of its children, so the two cannot drift
    // apart.
    const std::string panel = "分组框4"_gbk;
    c.push_back(control(panel, ControlKind::GroupBox, {}, 8, 56, 648, 200, {}, false));
    c.push_back(control("标签3"_gbk, ControlKind::Label, panel, 10, 7, 27, 21, "大小"_gbk));
    c.push_back(with_items(control("组合框1"_gbk, ControlKind::ComboBox, panel, 38, 7, 40, 21),
                           {"9", "10", "11", "12", "13", "14"}));
    c.push_back(control("标签4"_gbk, ControlKind::Label, panel, 82, 9, 27, 21, "粗细"_gbk));
    c.push_back(with_items(control("组合框2"_gbk, ControlKind::ComboBox, panel, 109, 7, 48, 21),
                           {"一般", "粗体"}));
    c.push_back(control("标签5"_gbk, ControlKind::Label, panel, 160, 7, 48, 21, "字体颜色"_gbk));
    ControlSpec text_colour =
        control("颜色选择器1"_gbk, ControlKind::ColourPicker, panel, 208, 7, 48, 21);
    // The colour goes in through the background field: black for the text here, white for the
    // paper below.
    text_colour.background = {0, 0, 0};
    c.push_back(std::move(text_colour));
    c.push_back(control("标签6"_gbk, ControlKind::Label, panel, 260, 7, 48, 21, "背景颜色"_gbk));
    ControlSpec paper_colour =
        control("颜色选择器2"_gbk, ControlKind::ColourPicker, panel, 311, 7, 48, 21);
    paper_colour.background = {255, 255, 255};
    c.push_back(std::move(paper_colour));
    c.push_back(control("播放按钮"_gbk, ControlKind::Button, panel, 364, 8, 48, 20, "播放"_gbk));
    c.push_back(control("暂停按钮"_gbk, ControlKind::Button, panel, 417, 8, 48, 20, "暂停"_gbk));
    c.push_back(control("停止按钮"_gbk, ControlKind::Button, panel, 469, 8, 48, 20, "停止"_gbk));
    ControlSpec voice_link =
        control("超级链接框1"_gbk, ControlKind::Hyperlink, panel, 521, 8, 59, 20, "下载语音库"_gbk);
    voice_link.address = rt::utf8_to_gbk(build_settings::voice_library_page);
    c.push_back(std::move(voice_link));
    c.push_back(control("进度条1"_gbk, ControlKind::ProgressBar, panel, 8, 29, 520, 8));
    c.push_back(control("超级编辑框1"_gbk, ControlKind::MultiLineEditBox, panel, 8, 39, 632, 208));

    c.push_back(control("播放器"_gbk, ControlKind::MediaPlayer, {}, 8, 56, 288, 240, {}, false));
    c.push_back(
        control("Flash播放器1"_gbk, ControlKind::FlashPlayer, {}, 8, 56, 248, 160, {}, false));
    // Under the stage: how far the downloads for next time are, and a word when one failed.
    c.push_back(control("进度条2"_gbk, ControlKind::ProgressBar, {}, 8, 530, 595, 5, {}, false));
    c.push_back(control("标签17"_gbk, ControlKind::Label, {}, 8, 537, 400, 16, {}, false));
}

void add_settings_panel(rt::WindowSpec& window) {
    auto& c = window.controls;
    const std::string panel = "分组框6"_gbk;
    c.push_back(control(panel, ControlKind::GroupBox, {}, 120, 55, 400, 352, {}, false));
    c.push_back(control("标签7"_gbk, ControlKind::Label, panel, 376, 16, 13, 16,
                        rt::utf8_to_gbk(close_mark)));
    c.push_back(control("透明标签4"_gbk, ControlKind::TransparentLabel, panel, 6, 16, 48, 16,
                        "开放时间"_gbk));
    c.push_back(up_down("编辑框1", 68, 24, "0"));
    c.push_back(up_down("编辑框2", 116, 59, "0"));
    c.push_back(up_down("编辑框3", 164, 59, "0"));
    c.push_back(
        control("透明标签5"_gbk, ControlKind::TransparentLabel, panel, 213, 14, 8, 16, "-"));
    c.push_back(up_down("编辑框4", 229, 24, "24"));
    c.push_back(up_down("编辑框5", 277, 59, "0"));
    c.push_back(up_down("编辑框6", 325, 59, "0"));
    // 时, 分 and 秒 after each box, in the gap its arrows leave before the next one.
    constexpr const char* time_units[] = {"时", "分", "秒"};
    constexpr int unit_lefts[] = {104, 152, 200, 265, 313, 361};
    for (int i = 0; i < 6; ++i)
        c.push_back(control(numbered("透明标签", 17 + i), ControlKind::TransparentLabel, panel,
                            unit_lefts[i], 16, 12, 16, rt::utf8_to_gbk(time_units[i % 3])));

    constexpr const char* weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    for (int day = 0; day < 7; ++day)
        c.push_back(ticked_box(numbered("选择框", 18 + day), panel, 68 + 46 * day, 47, 44,
                               rt::utf8_to_gbk(weekdays[day])));

    c.push_back(control("透明标签6"_gbk, ControlKind::TransparentLabel, panel, 6, 71, 48, 16,
                        "开放栏目"_gbk));
    constexpr int row_tops[] = {71, 92, 113, 135};
    for (int i = 0; i < 16; ++i)
        c.push_back(ticked_box(numbered("选择框", i + 1), panel, 68 + 80 * (i % 4), row_tops[i / 4],
                               72, rt::utf8_to_gbk(category_captions()[i])));

    c.push_back(control("透明标签8"_gbk, ControlKind::TransparentLabel, panel, 6, 158, 48, 16,
                        "密码设置"_gbk));
    c.push_back(control("编辑框7"_gbk, ControlKind::MaskedEditBox, panel, 68, 158, 104, 20,
                        rt::utf8_to_gbk(build_settings::default_parental_password)));
    c.push_back(ticked_box("选择框17"_gbk, panel, 180, 161, 96, "语音播报分类"_gbk));
    c.push_back(control("按钮5"_gbk, ControlKind::Button, panel, 280, 158, 44, 24, "确定"_gbk));
    c.push_back(control("按钮6"_gbk, ControlKind::Button, panel, 338, 158, 48, 24, "放弃"_gbk));
    // A new password is typed twice; the notice asks for the parent's own while the default is
    // still the stored one.
    c.push_back(control("透明标签9"_gbk, ControlKind::TransparentLabel, panel, 6, 184, 48, 16,
                        "再次输入"_gbk));
    c.push_back(control("编辑框12"_gbk, ControlKind::MaskedEditBox, panel, 68, 182, 104, 20,
                        rt::utf8_to_gbk(build_settings::default_parental_password)));
    ControlSpec notice =
        control("标签11"_gbk, ControlKind::Label, panel, 180, 184, 212, 16, {}, false);
    notice.has_foreground = true;
    notice.foreground = {255, 0, 0};
    c.push_back(std::move(notice));
    // Which clock the play time is told by: the service's, or the computer's own.
    c.push_back(control("透明标签10"_gbk, ControlKind::TransparentLabel, panel, 6, 206, 48, 16,
                        "时钟"_gbk));
    c.push_back(control("标签12"_gbk, ControlKind::Label, panel, 68, 206, 104, 16, "本机时间"_gbk));
    // The end of play: a warning some minutes before (0: none), and whether what plays is let
    // finish or stopped some minutes after the end.
    c.push_back(control("透明标签11"_gbk, ControlKind::TransparentLabel, panel, 180, 208, 56, 16,
                        "提前提醒"_gbk));
    ControlSpec warning = up_down("编辑框13", 236, 60, "0");
    warning.top = 206;
    c.push_back(std::move(warning));
    c.push_back(control("透明标签12"_gbk, ControlKind::TransparentLabel, panel, 286, 208, 30, 16,
                        "分钟"_gbk));
    // A single click plays an entry, for a child whose double-click often fails; off by default.
    ControlSpec single_click = ticked_box("选择框25"_gbk, panel, 320, 208, 76, "单击播放"_gbk);
    single_click.checked = false;
    c.push_back(std::move(single_click));
    // Reads "到点以后 [5] [分钟后停止]", or "[让当前内容播完]" for the default.
    c.push_back(control("透明标签13"_gbk, ControlKind::TransparentLabel, panel, 6, 232, 48, 16,
                        "到点以后"_gbk));
    ControlSpec grace = up_down("编辑框14", 68, 60, "5");
    grace.top = 230;
    c.push_back(std::move(grace));
    c.push_back(with_items(control("组合框3"_gbk, ControlKind::ComboBox, panel, 116, 229, 124, 21),
                           {"让当前内容播完", "分钟后停止"}));
    // The parents' page: the child's days, the daily budgets and more time.
    // Named for both halves, so that a parent looking for the limits finds them.
    c.push_back(control("按钮9"_gbk, ControlKind::Button, panel, 250, 228, 142, 24,
                        "每天限时和孩子的记录"_gbk));
    // What the chosen end does: media plays out, what has no end stops after the minutes.
    c.push_back(control("标签20"_gbk, ControlKind::Label, panel, 8, 254, 384, 16));
    c.push_back(control("超文本浏览框4"_gbk, ControlKind::HtmlView, panel, 8, 272, 384, 71));
}

// Over the settings panel: the last 14 days as stacked bars, today against the time window, the
// latest entries, a category's daily minutes with more time for today, and the export.
void add_parents_page(rt::WindowSpec& window) {
    auto& c = window.controls;
    // The page ends at 20 + 580 = 600, 8 pixels before the content list at 608.
    const std::string page = "分组框8"_gbk;
    // Over the stage, ending before the content list: a page over the list's edge would show
    // its names cut through.
    // Made with the window: its boxes hold the daily limits that the start-up loads.
    c.push_back(control(page, ControlKind::GroupBox, {}, 20, 55, 580, 456, {}, false));
    c.push_back(control("透明标签14"_gbk, ControlKind::TransparentLabel, page, 8, 8, 170, 16,
                        "最近14天每天玩了多少分钟"_gbk));
    // Whose days the page shows, when the guard keeps every account's: one, or all of them.
    c.push_back(control("组合框5"_gbk, ControlKind::ComboBox, page, 180, 5, 124, 21, {}, false));
    c.push_back(control("标签13"_gbk, ControlKind::Label, page, 556, 8, 13, 16,
                        rt::utf8_to_gbk(close_mark)));
    // What the parent must know about the record itself: it cannot be kept, or was changed.
    ControlSpec warning = control("标签18"_gbk, ControlKind::Label, page, 312, 8, 236, 16);
    warning.has_foreground = true;
    warning.foreground = {200, 0, 0};
    c.push_back(std::move(warning));
    c.push_back(control("图表1"_gbk, ControlKind::BarChart, page, 8, 28, 564, 178));
    c.push_back(control("标签14"_gbk, ControlKind::Label, page, 8, 210, 320, 16));
    // One limit for the whole day, every category together, beside today's minutes.
    c.push_back(control("透明标签23"_gbk, ControlKind::TransparentLabel, page, 336, 210, 52, 16,
                        "每天一共"_gbk));
    // Built with control, because up_down would put it on the settings panel. The top of 1440 is
    // the number of minutes in a day, and the arrows move by 5.
    ControlSpec day_limit =
        control("编辑框36"_gbk, ControlKind::UpDownEditBox, page, 390, 208, 36, 20, "0");
    day_limit.range_min = 0;
    day_limit.range_max = 1440;
    day_limit.line_step = 5;
    c.push_back(std::move(day_limit));
    c.push_back(control("透明标签24"_gbk, ControlKind::TransparentLabel, page, 442, 210, 100, 16,
                        "分钟（0为不限）"_gbk));
    ControlSpec latest = control("超级列表框2"_gbk, ControlKind::ListView, page, 8, 230, 564, 130);
    // The widths add up to 544 of the list's 564 pixels; a column made wider than the remaining 20
    // allow would push the last one out of view.
    latest.columns = {
        {"时间"_gbk, 96}, {"时长"_gbk, 72}, {"栏目"_gbk, 76}, {"节目"_gbk, 200}, {"结果"_gbk, 100}};
    c.push_back(std::move(latest));
    c.push_back(control("透明标签15"_gbk, ControlKind::TransparentLabel, page, 8, 372, 52, 16,
                        "每天限时"_gbk));
    ControlSpec chosen = control("组合框4"_gbk, ControlKind::ComboBox, page, 62, 369, 90, 21);
    // Stops at 15, so 育儿大全, the sixteenth caption, is not offered here. An item's position is its
    // category number less one.
    for (int category = 0; category < 15; ++category)
        chosen.items.push_back(rt::utf8_to_gbk(category_captions()[category]));
    c.push_back(std::move(chosen));
    // One box a category, at the same place: the one chosen above shows.
    for (int category = 1; category <= 15; ++category) {
        // The numbers run from 编辑框21 for category 1 to 编辑框35 for category 15, and 编辑框36 is the
        // limit for the whole day. Only the first box starts visible, to match the first item of
        // 组合框4; a change of choice must hide one box and show another.
        ControlSpec minutes = control(numbered("编辑框", 20 + category), ControlKind::UpDownEditBox,
                                      page, 160, 370, 36, 20, "0", category == 1);
        minutes.range_min = 0;
        minutes.range_max = 600;
        minutes.line_step = 5;
        c.push_back(std::move(minutes));
    }
    c.push_back(control("透明标签16"_gbk, ControlKind::TransparentLabel, page, 212, 372, 92, 16,
                        "分钟（0为不限）"_gbk));
    c.push_back(control("标签15"_gbk, ControlKind::Label, page, 306, 372, 104, 16));
    // With the next button this fills the row to 494 + 78 = 572, the right edge of the chart and
    // the list above.
    c.push_back(
        control("按钮10"_gbk, ControlKind::Button, page, 412, 367, 78, 24, "再玩15分钟"_gbk));
    c.push_back(
        control("按钮11"_gbk, ControlKind::Button, page, 494, 367, 78, 24, "再玩30分钟"_gbk));
    c.push_back(control("按钮12"_gbk, ControlKind::Button, page, 8, 402, 70, 24, "导出CSV"_gbk));
    c.push_back(control("标签16"_gbk, ControlKind::Label, page, 84, 406, 400, 16));
    c.push_back(control("按钮13"_gbk, ControlKind::Button, page, 520, 402, 52, 24, "确定"_gbk));
    // Who keeps the lock: the guard, a guard that does not answer, or the program's own folder.
    c.push_back(control("标签19"_gbk, ControlKind::Label, page, 8, 432, 564, 16));
}

void add_password_prompt(rt::WindowSpec& window) {
    auto& c = window.controls;
    const std::string prompt = "分组框7"_gbk;
    c.push_back(control(prompt, ControlKind::GroupBox, {}, 168, 56, 272, 80, {}, false));
    c.push_back(control("标签8"_gbk, ControlKind::Label, prompt, 13, 11, 32, 24, "密码"_gbk));
    // Starts empty, unlike the password boxes of the settings panel, which are filled in.
    c.push_back(control("编辑框10"_gbk, ControlKind::MaskedEditBox, prompt, 48, 13, 128, 20));
    c.push_back(control("按钮7"_gbk, ControlKind::Button, prompt, 191, 11, 56, 24, "确定"_gbk));
    // The text is put together from the same build setting that fills the settings panel's boxes,
    // so a changed default shows up in all three places. Both halves are GBK before they are
    // joined.
    ControlSpec hint =
        control("标签9"_gbk, ControlKind::Label, prompt, 14, 48, 104, 16,
                "默认密码："_gbk + rt::utf8_to_gbk(build_settings::default_parental_password));
    hint.has_foreground = true;
    hint.foreground = {255, 0, 0};
    c.push_back(std::move(hint));
}

void add_volume_and_timers(rt::WindowSpec& window) {
    auto& c = window.controls;
    // Under the list and no wider, so that its knob at the top stays inside the window; a
    // speaker at its left says what it is for.
    ControlSpec slider = control("滑块条1"_gbk, ControlKind::Slider, {}, 604, 496, 150, 24);
    slider.speaker_mark = true;
    slider.range_min = 1;
    slider.range_max = 100;
    slider.page_step = 5;
    slider.line_step = 1;
    slider.position = 1;
    c.push_back(std::move(slider));
    c.push_back(control("系统音量1"_gbk, ControlKind::MasterVolume, {}, 0, 0, 0, 0, {}, false));
    c.push_back(control("时钟3"_gbk, ControlKind::Timer, {}, 0, 0, 0, 0));
    c.push_back(control("时钟4"_gbk, ControlKind::Timer, {}, 0, 0, 0, 0));
    // Watches the downloads for next time while any runs.
    c.push_back(control("时钟5"_gbk, ControlKind::Timer, {}, 0, 0, 0, 0));
}

} // namespace

rt::WindowSpec main_window_layout() {
    rt::WindowSpec window;
    window.name = "主窗口"_gbk;
    window.caption = "  蓝莓小屋"_gbk;
    window.left = 50;
    window.top = 50;
    window.width = main_window_design_width;
    window.height = main_window_design_height;
    // Size and pixels belong together: the byte buffer holds 16 * 16 * 4 = 1024 bytes, and the
    // size tells how to split it into rows.
    window.icon_size = window_icon_size;
    window.icon_rgba = window_icon_rgba();
    // Later controls stand above earlier ones: panels that open over the list and the page
    // player come after them.
    add_category_bar(window);
    add_toolbar_and_list(window);
    add_players_and_text_panel(window);
    add_topic_panel(window);
    add_search_box(window);
    // The parents' page must follow this panel, which it covers, and the password prompt must
    // follow both, as it overlaps their area near the top.
    add_settings_panel(window);
    add_parents_page(window);
    add_password_prompt(window);
    add_volume_and_timers(window);
    return window;
}

// A borderless window without a caption, holding a single browser view. The view, 312 by 264, is
// smaller than the window's 519 by 371, so filling the window is left to code that resizes it. Its
// position is not set here either.
rt::WindowSpec flv_player_window_layout() {
    rt::WindowSpec window;
    window.name = "flv_player_window";
    window.width = 519;
    window.height = 371;
    window.has_border = false;
    window.controls.push_back(
        control("超文本浏览框1"_gbk, ControlKind::HtmlView, {}, 0, 0, 312, 264));
    return window;
}

rt::WindowSpec update_window_layout() {
    rt::WindowSpec window;
    window.name = "update_window";
    window.caption = "正在升级..."_gbk;
    window.width = 348;
    window.height = 149;
    // Control names are unique only within one window: 标签2 to 标签5 exist here and in the main
    // window as different controls, so a lookup by name must also know the window.
    window.takes_named_skin_rules = false;
    auto& c = window.controls;
    c.push_back(control("进度"_gbk, ControlKind::ProgressBar, {}, 17, 16, 304, 16));
    c.push_back(control("百分"_gbk, ControlKind::Label, {}, 16, 53, 304, 24,
                        "提示：发现新版本，更新中，请稍后...进度："_gbk));
    // The last two rows of names read in pairs: a label with fixed text, then an empty one just
    // right of it for the value. 文件大小 at 0 goes with 标签1 at 56, 下载速度 at 112 with 速度 at 168, and
    // 剩余时间 at 248 with 标签4 at 304.
    c.push_back(control("标签3"_gbk, ControlKind::Label, {}, 0, 89, 56, 24, "文件大小："_gbk));
    c.push_back(control("标签1"_gbk, ControlKind::Label, {}, 56, 89, 56, 24));
    c.push_back(control("标签2"_gbk, ControlKind::Label, {}, 112, 89, 56, 24, "下载速度："_gbk));
    c.push_back(control("速度"_gbk, ControlKind::Label, {}, 168, 89, 80, 24));
    c.push_back(control("标签5"_gbk, ControlKind::Label, {}, 248, 89, 56, 24, "剩余时间："_gbk));
    c.push_back(control("标签4"_gbk, ControlKind::Label, {}, 304, 88, 35, 24));
    ControlSpec timer = control("时钟1"_gbk, ControlKind::Timer, {}, 0, 0, 0, 0);
    // One tick a second, set here in contrast to the main window's timers.
    timer.interval_ms = 1000;
    c.push_back(std::move(timer));
    c.push_back(control("ZIP压缩"_gbk, ControlKind::Invisible, {}, 0, 0, 0, 0, {}, false));
    return window;
}

} // namespace shell
