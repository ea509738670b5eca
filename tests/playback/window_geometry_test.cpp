// The main window's controls and the FLV window follow the window's size and place.
#include "playback/flv_page.h"
#include "playback/playback_state.h"
#include "playback/window_geometry.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/range_testing.h"
#include "shell/layouts.h"
#include "support/main_window_fixture.h"

#include <map>

using namespace rt::literals;

namespace {

enum Property { Left, Top, Width, Height };
constexpr const char* property_names[] = {"left", "top", "width", "height"};

int read(const rt::Control& control, Property property) {
    switch (property) {
    case Left:
        return control.left();
    case Top:
        return control.top();
    case Width:
        return control.width();
    default:
        return control.height();
    }
}

// Every position and size of every control of the main window.
std::map<std::pair<std::string, int>, int> all_properties(rt::Window& window) {
    std::map<std::pair<std::string, int>, int> values;
    for (const rt::ControlSpec& spec : shell::main_window_layout().controls)
        for (Property property : {Left, Top, Width, Height})
            values[{spec.name, property}] = read(window.control(spec.name), property);
    return values;
}

class WindowGeometryTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        playback::reset_playback_state();
        playback::bind_window_geometry(window);
    }
    void TearDown() override {
        playback::reset_playback_state();
        MainWindowFixture::TearDown();
    }
    // The platform reports the new geometry as an event: wait for it.
    void resize_to(int width, int height) {
        window().resize_outer(width, height);
        for (int frame = 0;
             frame < 300 && (window().width() != width || window().height() != height); ++frame)
            rt::process_pending_events();
    }
    void move_to(int left, int top) {
        window().move_to(left, top);
        for (int frame = 0; frame < 300 && (window().left() != left || window().top() != top);
             ++frame)
            rt::process_pending_events();
    }
    void show_flv() {
        const rt::Control stage = control("Flash播放器1");
        playback::show_flv_page(rt::program_directory() + "\\data\\a.flv",
                                stage.screen_left() - window().left(),
                                stage.screen_top() - window().top(), window().width() - 195,
                                window().height() - 90, window());
    }
    rt::Window* flv() { return playback::playback_state().flv_player_window.get(); }
    // The FLV window stands exactly over the stage, its picture where the stage's would be.
    void expect_flv_over_player_area() {
        ASSERT_NE(flv(), nullptr);
        const rt::Control stage = control("Flash播放器1");
        EXPECT_EQ(flv()->left(), stage.screen_left());
        EXPECT_EQ(flv()->top(), stage.screen_top());
        EXPECT_EQ(flv()->width(), window().width() - 195);
        EXPECT_EQ(flv()->height(), window().height() - 90);
        rt::Control view = flv()->control("超文本浏览框1"_gbk);
        EXPECT_EQ(view.width(), window().width() - 195);
        EXPECT_EQ(view.height(), window().height() - 90);
    }
};

TEST_F(WindowGeometryTest, EnlargingMovesAndGrowsExactlyTheListedProperties) {
    resize_to(790, 560);
    ASSERT_EQ(window().width(), 790);
    struct Rule {
        const char* control;
        Property property;
        int at_design_size;
        int per_100_by_50; // change when the window grows by 100 x 50
    } rules[] = {
        {"播放器", Width, 595, 100},        {"播放器", Height, 470, 50},
        {"Flash播放器1", Width, 595, 100},  {"Flash播放器1", Height, 470, 50},
        {"超级列表框1", Left, 610, 100},    {"超级列表框1", Height, 428, 50},
        {"分组框3", Left, 610, 100},        {"分组框4", Width, 595, 100},
        {"分组框4", Height, 470, 50},       {"超级编辑框1", Width, 580, 100},
        {"超级编辑框1", Height, 425, 50},   {"图片框1", Left, 610, 100},
        {"进度条1", Width, 580, 100},       {"滑块条1", Top, 510, 50},
        {"滑块条1", Left, 628, 100},        {"分组框5", Width, 595, 100},
        {"分组框5", Height, 470, 50},       {"超文本浏览框3", Width, 618, 100},
        {"超文本浏览框3", Height, 485, 50}, {"进度条2", Top, 530, 50},
        {"进度条2", Width, 595, 100},       {"标签17", Top, 537, 50},
    };
    for (const Rule& rule : rules)
        EXPECT_EQ(read(control(rule.control), rule.property), rule.at_design_size)
            << rule.control << " " << property_names[rule.property];

    const auto before = all_properties(window());
    resize_to(890, 610);
    const auto after = all_properties(window());
    std::map<std::pair<std::string, int>, int> expected_change;
    for (const Rule& rule : rules)
        expected_change[{rt::utf8_to_gbk(rule.control), rule.property}] = rule.per_100_by_50;
    for (const auto& [key, value] : after) {
        auto change = expected_change.find(key);
        EXPECT_EQ(value - before.at(key), change == expected_change.end() ? 0 : change->second)
            << rt::gbk_to_utf8(key.first) << " " << property_names[key.second];
    }
}

// The volume slider and the speaker at its left stand under the list and no wider, so that its
// knob at the top (full volume) never hangs outside the window and the speaker never over the
// stage; the parents' page ends before the list, whose names would show cut through at its edge.
TEST_F(WindowGeometryTest, TheVolumeKnobAndTheParentsPageKeepClearOfTheEdges) {
    for (const auto& [width, height] : {std::pair{790, 560}, std::pair{1000, 700}}) {
        resize_to(width, height);
        const rt::Control slider = control("滑块条1");
        const rt::Control list = control("超级列表框1");
        EXPECT_LE(slider.left() + slider.width(), list.left() + list.width()) << width;
        const rt::testing::SpeakerMarkFace speaker =
            rt::testing::speaker_mark(find<rt::RangeControl>("滑块条1"));
        ASSERT_TRUE(speaker.exists);
        EXPECT_TRUE(speaker.visible);
        EXPECT_GE(speaker.left, list.left()) << width;
        EXPECT_LE(speaker.left + speaker.width, slider.left()) << width;
        EXPECT_EQ(speaker.top, slider.top()) << width;
        const rt::Control page = control("分组框8");
        EXPECT_LE(page.left() + page.width(), list.left()) << width;
    }
}

// The download line and its word stay under the stage and inside the window at every size.
TEST_F(WindowGeometryTest, TheDownloadLineAndItsWordStayBetweenTheStageAndTheWindowsEdge) {
    for (auto [width, height] : {std::pair{790, 560}, std::pair{900, 700}, std::pair{1200, 900}}) {
        resize_to(width, height);
        rt::Control stage = control("Flash播放器1");
        const int stage_bottom = stage.top() + stage.height();
        int above = stage_bottom;
        for (const char* name : {"进度条2", "标签17"}) {
            rt::Control below = control(name);
            EXPECT_GE(below.top(), above) << name << " at " << width << "x" << height;
            EXPECT_LE(below.top() + below.height(), window().height())
                << name << " at " << width << "x" << height;
            EXPECT_LE(below.left() + below.width(), stage.left() + stage.width()) << name;
            above = below.top() + below.height();
        }
    }
}

TEST_F(WindowGeometryTest, TheWindowKeepsItsMinimumSize) {
    resize_to(500, 300);
    EXPECT_EQ(window().width(), playback::main_window_minimum_width);
    EXPECT_EQ(window().height(), playback::main_window_minimum_height);
}

TEST_F(WindowGeometryTest, BeforeTheFirstFlvItemNothingCreatesTheFlvWindow) {
    resize_to(900, 640);
    move_to(120, 90);
    EXPECT_EQ(flv(), nullptr);
    EXPECT_FALSE(playback::flv_player_loaded());
}

TEST_F(WindowGeometryTest, TheFlvWindowFollowsMovesAndResizesShownOrHidden) {
    show_flv();
    move_to(140, 70);
    expect_flv_over_player_area();
    move_to(60, 110);
    expect_flv_over_player_area();

    // Hidden, it follows a resize on its own, with no move after it to place it anyway.
    playback::hide_flv_player();
    resize_to(900, 620);
    ASSERT_FALSE(flv()->visible());
    expect_flv_over_player_area();
    move_to(90, 40);
    ASSERT_FALSE(flv()->visible());
    expect_flv_over_player_area();
}

TEST_F(WindowGeometryTest, TheNextFlvItemShowsTheWindowWhereItWasLastPlaced) {
    show_flv();
    playback::hide_flv_player();
    // Somewhere other than over the player area, where placing it afresh would put it.
    const int left = window().left() + 30, top = window().top() + 120;
    playback::place_flv_player(left, top, 400, 300);
    ASSERT_NE(window().width() - 195, 400);

    show_flv();
    EXPECT_TRUE(flv()->visible());
    EXPECT_EQ(flv()->left(), left);
    EXPECT_EQ(flv()->top(), top);
    EXPECT_EQ(flv()->width(), 400);
    EXPECT_EQ(flv()->height(), 300);
}

} // namespace
