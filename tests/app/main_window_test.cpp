// The main window as built from its layout table.
#include "app/program.h"
#include "runtime/events.h"
#include "runtime/list_testing.h"
#include "runtime/tab_testing.h"
#include "shell/category_tables.h"
#include "shell/layouts.h"
#include "support/main_window_fixture.h"

#include <set>

using namespace rt::literals;
using testsupport::MainWindowFixture;

// Checks the main window as its layout table builds it: sizes, places, texts, ranges and
// visibility first, then how controls react to clicks, typing, steps and added rows. The fixture
// tests reach controls by UTF-8 name through control() and find(), while captions and cells hold
// GBK, so these are converted before they are compared. The class binds the program's own
// handlers, which lets a simulated click run the real reaction. The last two tests need no
// fixture: they read a layout directly or build a window from one.
class MainWindowTest : public MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        // The state comes first, so that it exists by the time a bound handler can run.
        app::create_program_state();
        app::bind_main_window_handlers(window);
    }
};

TEST_F(MainWindowTest, OpensAtDesignSizeWithOnlyTheEverydayControlsVisible) {
    EXPECT_EQ(window().width(), 790);
    EXPECT_EQ(window().height(), 560);
    EXPECT_EQ(rt::gbk_to_utf8(window().caption()), "  蓝莓小屋");

    std::set<std::string> expected_visible = {"图片框1", "超级列表框1", "分组框5", "滑块条1",
                                              "超级按钮78"};
    // With the five names above, the fifteen buttons make twenty visible controls.
    for (int n = 1; n <= 15; ++n)
        expected_visible.insert("超级按钮" + std::to_string(n));
    // Every top-level control of the layout: visible exactly when expected.
    for (const rt::ControlSpec& spec : shell::main_window_layout().controls) {
        // Controls inside a parent, timers and invisible kinds are left out; a change to their
        // visibility does not show in this loop.
        if (!spec.parent.empty() || spec.kind == rt::ControlKind::Timer ||
            spec.kind == rt::ControlKind::Invisible)
            continue;
        std::string name = rt::gbk_to_utf8(spec.name);
        // A set counts 0 or 1, so the comparison works both ways: a control that shows without
        // being listed fails as well.
        EXPECT_EQ(control(name.c_str()).visible(), expected_visible.count(name) == 1) << name;
    }
    // Both intervals are 0 as laid out; the window's start-up later sets them to 200 and 2000 ms.
    EXPECT_EQ(find<rt::Timer>("时钟3").interval_ms(), 0);
    EXPECT_EQ(find<rt::Timer>("时钟4").interval_ms(), 0);
}

TEST_F(MainWindowTest, EachCloseMarkHidesExactlyItsOwnPanel) {
    struct Case {
        const char* mark;
        const char* panel;
    } cases[] = {{"标签2", "分组框3"}, {"标签10", "图片框2"}, {"标签7", "分组框6"}};
    // The last three panels have no mark in the table above and must stay shown through every
    // case.
    const char* panels[] = {"分组框3", "图片框2", "分组框6", "分组框7", "分组框5", "分组框4"};
    for (const Case& c : cases) {
        // All six are shown again before each press, so a mark that hides a wrong or second panel
        // is noticed. After 标签10, for example, only 图片框2 may be hidden.
        for (const char* panel : panels)
            control(panel).show();
        rt::testing::press_left_button(control(c.mark));
        for (const char* panel : panels)
            EXPECT_EQ(control(panel).visible(), std::string(panel) != c.panel)
                << c.mark << " / " << panel;
    }
}

TEST_F(MainWindowTest, HiddenPlayAddressColumnKeepsItsContents) {
    auto list = find<rt::ListView>("超级列表框1");
    ASSERT_EQ(list.column_count(), 3);
    EXPECT_EQ(rt::gbk_to_utf8(list.column_title(0)), "文件名");
    EXPECT_EQ(list.column_width(0), 118);
    EXPECT_EQ(rt::gbk_to_utf8(list.column_title(1)), "播放地址");
    // Width 0 hides the column without removing it: the address is still cell 1 and the state is
    // still cell 2.
    EXPECT_EQ(list.column_width(1), 0);
    EXPECT_EQ(list.column_width(2), 34);
    EXPECT_EQ(list.background(), (rt::Colour{221, 255, 255}));
    int row = list.add_row();
    list.set_cell(row, 1, "http://127.0.0.1:8765/lmwz/小熊.swf"_gbk);
    // The cell is read only after the list has reacted to its new row.
    rt::process_pending_events();
    EXPECT_EQ(rt::gbk_to_utf8(list.cell(row, 1)), "http://127.0.0.1:8765/lmwz/小熊.swf");
}

// A long list brings a scroll bar: "状态" stays whole beside it, the names giving up the room;
// a name cut by its column shows whole under the pointer.
TEST_F(MainWindowTest, TheListsLastColumnAndLongNamesStayReadable) {
    auto list = find<rt::ListView>("超级列表框1");
    const std::string long_name = "Good Morning Song (Sing Along)";
    // Sixty rows are more than the list can show at once, which forces the scroll bar.
    for (int i = 0; i < 60; ++i) {
        const int row = list.add_row();
        list.set_cell(row, 0, rt::utf8_to_gbk(long_name));
        list.set_cell(row, 2, "*");
    }
    rt::process_pending_events();
    // The columns normally take 118 + 0 + 34 = 152. Beside the bar they must fit a smaller width
    // while the last keeps its 34, so the first one has to shrink.
    EXPECT_LE(list.column_width(0) + list.column_width(1) + list.column_width(2),
              rt::testing::list_visible_width(list));
    EXPECT_GE(list.column_width(2), 34);
    EXPECT_EQ(rt::gbk_to_utf8(rt::testing::cell_tooltip(list, 0, 0)), long_name);
    // Emptying the list takes the bar away, and the first column must return to its full width
    // rather than stay shrunk.
    list.remove_all_rows();
    rt::process_pending_events();
    EXPECT_EQ(list.column_width(0), 118) << "without a scroll bar the names keep their width";
}

TEST_F(MainWindowTest, TopicButtonsStandOnTheirPagesAtTheirPlaces) {
    auto tabs = find<rt::TabControl>("高级选择夹1");
    ASSERT_EQ(tabs.page_count(), 7);
    const char* titles[] = {"新生儿",   "婴儿期",   "幼儿期",  "学龄期",
                            "儿童早教", "妈咪健康", "儿童健康"};
    for (int page = 0; page < 7; ++page)
        EXPECT_EQ(rt::gbk_to_utf8(tabs.page_title(page)), titles[page]);

    std::set<int> numbers;
    for (const shell::TopicButton& topic : shell::topic_buttons()) {
        numbers.insert(topic.number);
        std::string name = "超级按钮" + std::to_string(topic.number);
        rt::Control button = control(name.c_str());
        // Columns start 73 apart and rows 32 apart; with buttons of 64 by 23 this leaves a gap of
        // 9 both ways.
        EXPECT_EQ(button.left(), topic.column == 1 ? 16 : 89) << name;
        EXPECT_EQ(button.top(), 80 + 32 * topic.row) << name;
        EXPECT_EQ(button.width(), 64);
        EXPECT_EQ(button.height(), 23);
        EXPECT_EQ(rt::gbk_to_utf8(button.text()), topic.caption);
    }
    // Numbers 16 to 77 are 77 - 16 + 1 = 62 values, so size, first and last together prove that
    // none is missing. A number used twice would not show, as the set keeps it once.
    EXPECT_EQ(numbers.size(), 62u);
    EXPECT_EQ(*numbers.begin(), 16);
    EXPECT_EQ(*numbers.rbegin(), 77);
    // Spot checks against the page tables.
    EXPECT_EQ(rt::gbk_to_utf8(control("超级按钮42").text()), "幼儿园");
    EXPECT_EQ(control("超级按钮77").top(), 80 + 32 * 9);
}

// Seven titles do not fit in one row of the panel's 168 pixels: they stand in rows, each
// title whole inside its tab and every tab inside the panel, and a press on a tab of the
// second row opens its page.
TEST_F(MainWindowTest, TheTopicTabsStandWholeInRowsAndOpenTheirPages) {
    control("分组框3").show();
    auto tabs = find<rt::TabControl>("高级选择夹1");
    rt::process_pending_events();
    std::set<int> rows;
    for (int page = 0; page < tabs.page_count(); ++page) {
        const rt::testing::TabFace face = rt::testing::tab_face(tabs, page);
        EXPECT_GE(face.left, 0) << page;
        EXPECT_LE(face.left + face.width, tabs.width()) << page;
        EXPECT_GE(face.width, face.title_width + 4) << "title cut on page " << page;
        // The topic buttons start at 80: the tabs end above them.
        EXPECT_LE(face.top + face.height, 80) << page;
        rows.insert(face.top);
        for (int other = 0; other < page; ++other) {
            const rt::testing::TabFace o = rt::testing::tab_face(tabs, other);
            const bool apart = face.left >= o.left + o.width || o.left >= face.left + face.width ||
                               face.top >= o.top + o.height || o.top >= face.top + face.height;
            EXPECT_TRUE(apart) << page << " overlaps " << other;
        }
    }
    EXPECT_EQ(rows.size(), 2u) << "the four ages in one row, the three subjects in the next";
    EXPECT_EQ(rt::testing::tab_face(tabs, 3).top, rt::testing::tab_face(tabs, 0).top);
    EXPECT_GT(rt::testing::tab_face(tabs, 4).top, rt::testing::tab_face(tabs, 3).top);

    for (int page : {5, 2, 6}) {
        rt::testing::press_tab(tabs, page);
        EXPECT_EQ(tabs.current_page(), page);
    }
}

TEST_F(MainWindowTest, TopBarButtonsAndTheirTwoLineCaptions) {
    for (int n = 1; n <= 15; ++n) {
        rt::Control button = control(("超级按钮" + std::to_string(n)).c_str());
        // Button 1 stands at 8 and button 15 at 680; the next step would be 728, just before
        // 超级按钮78 at 730.
        EXPECT_EQ(button.left(), 8 + 48 * (n - 1));
        EXPECT_EQ(button.top(), 8);
        // Searching the GBK bytes directly works, because CR and LF cannot be the second byte of a
        // GBK character.
        EXPECT_NE(button.text().find("\r\n"), std::string::npos) << n;
    }
    EXPECT_EQ(rt::gbk_to_utf8(control("超级按钮10").text()), "益智\r\n游戏");
    EXPECT_EQ(control("超级按钮78").left(), 730);
}

TEST_F(MainWindowTest, UpDownBoxKeepsItsTextAndStepsWithinItsRange) {
    auto hours = find<rt::RangeControl>("编辑框4");
    EXPECT_EQ(hours.text(), "24");
    // Text set by code is taken as it is, even letters; limits apply to steps here and to typed
    // characters in the next test.
    hours.set_text("abc");
    EXPECT_EQ(hours.text(), "abc");
    hours.set_text("24");
    // A step past the maximum leaves 24, while three down gives 21.
    hours.step(1);
    EXPECT_EQ(hours.text(), "24");
    hours.step(-3);
    EXPECT_EQ(hours.text(), "21");
    auto seconds = find<rt::RangeControl>("编辑框6");
    seconds.set_text("0");
    seconds.step(-1);
    EXPECT_EQ(seconds.text(), "0");
    EXPECT_EQ(seconds.maximum(), 59);
}

TEST_F(MainWindowTest, TypingIntoTimeBoxesKeepsTheirLimits) {
    // Typed characters are accepted or refused one at a time: in "25" the 2 stays and the 5 would
    // exceed 24, in "7x" the letter is dropped, and in "-1" the sign is dropped but the 1 stays.
    struct Case {
        const char* box;
        const char* typed;
        const char* kept;
    } cases[] = {{"编辑框1", "25", "2"},  {"编辑框1", "24", "24"}, {"编辑框2", "60", "6"},
                 {"编辑框3", "59", "59"}, {"编辑框4", "7x", "7"},  {"编辑框5", "-1", "1"}};
    for (const Case& c : cases) {
        // The box is emptied first, or the typed digits would join the text already there.
        control(c.box).set_text("");
        rt::testing::type_text(control(c.box), c.typed);
        EXPECT_EQ(control(c.box).text(), c.kept) << c.box << " " << c.typed;
    }
}

TEST_F(MainWindowTest, SettingsPanelAndPromptStartWithTheirDefaults) {
    for (int n = 1; n <= 24; ++n)
        EXPECT_TRUE(find<rt::CheckBox>(("选择框" + std::to_string(n)).c_str()).checked()) << n;
    // The box and the label quote the same default, so the two must change together. Loading the
    // window later empties the box.
    EXPECT_EQ(control("编辑框7").text(), "907184");
    EXPECT_EQ(rt::gbk_to_utf8(control("标签9").text()), "默认密码：907184");
    auto slider = find<rt::RangeControl>("滑块条1");
    EXPECT_EQ(slider.minimum(), 1);
    EXPECT_EQ(slider.maximum(), 100);
    EXPECT_EQ(slider.page_step(), 5);
    EXPECT_EQ(slider.position(), 1);
    auto sizes = find<rt::ComboBox>("组合框1");
    ASSERT_EQ(sizes.item_count(), 6);
    EXPECT_EQ(sizes.item(5), "14");
}

TEST(Artwork, BarButtonSoundsAndTheIcon) {
    rt::WindowSpec layout = shell::main_window_layout();
    EXPECT_EQ(layout.icon_size, 16);
    // Four bytes for each of 256 pixels, 1024 in all.
    EXPECT_EQ(layout.icon_rgba.size(), 16u * 16u * 4u);
    // The low byte comes first: 0x22 0x56 reads as 0x5622, which is 22050. The shift binds tighter
    // than the "|", so no brackets are needed.
    auto le16 = [](const std::vector<std::uint8_t>& w, size_t at) {
        return w[at] | w[at + 1] << 8;
    };
    auto le32 = [&](const std::vector<std::uint8_t>& w, size_t at) {
        return le16(w, at) | le16(w, at + 2) << 16;
    };
    int with_sound = 0;
    for (const rt::ControlSpec& spec : layout.controls) {
        if (spec.sound.empty())
            continue;
        ++with_sound;
        const std::vector<std::uint8_t>& wave = spec.sound;
        // This stops the test before the fixed offsets below could read past the end of a short
        // wave.
        ASSERT_GT(wave.size(), 44u);
        EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
        EXPECT_EQ(le16(wave, 20), 1) << "PCM";
        EXPECT_EQ(le16(wave, 22), 1) << "mono";
        EXPECT_EQ(le32(wave, 24), 22050);
        EXPECT_EQ(le16(wave, 34), 16) << "bits";
        // The length stated at byte 40 must cover everything after the 44-byte header: a wave of
        // 1044 bytes has to say 1000.
        EXPECT_EQ(static_cast<size_t>(le32(wave, 40)), wave.size() - 44);
    }
    EXPECT_EQ(with_sound, 15) << "the fifteen top category buttons, not 超级按钮78 nor the topics";
}

TEST(OtherWindows, FlvPlayerAndUpdateWindowLayouts) {
    // No handlers are bound to these windows, and their own lookups take GBK names, hence the
    // literals.
    rt::Window flv(shell::flv_player_window_layout());
    EXPECT_EQ(flv.find<rt::HtmlView>("超文本浏览框1"_gbk).width(), 312);
    rt::Window update(shell::update_window_layout());
    EXPECT_EQ(rt::gbk_to_utf8(update.caption()), "正在升级...");
    EXPECT_EQ(update.find<rt::Timer>("时钟1"_gbk).interval_ms(), 1000);
    EXPECT_EQ(rt::gbk_to_utf8(update.control("百分"_gbk).text()),
              "提示：发现新版本，更新中，请稍后...进度：");
}
