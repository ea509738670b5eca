// Daily budgets per category and the parents' page over the lock's record.
#include "catalog/catalog_state.h"
#include "catalog/name_categories.h"
#include "parental/lock_settings_copy.h"
#include "parental/panel_mirror.h"
#include "parental/parents_page.h"
#include "parental/play_meter.h"
#include "parental/play_time_policy.h"
#include "parental/play_time_state.h"
#include "parental/settings_file.h"
#include "parental/settings_panel.h"
#include "playback/list_activation.h"
#include "playback/playback_state.h"
#include "runtime/clock.h"
#include "runtime/controls/bar_chart.h"
#include "runtime/files.h"
#include "runtime/style.h"
#include "runtime/style_testing.h"
#include "shell/category_lookup.h"
#include "support/lock_for_tests.h"
#include "support/main_window_fixture.h"
#include "support/play_from_list.h"

#include <algorithm>
#include <cmath>

using namespace rt::literals;

namespace {

constexpr std::int64_t minute_ms = 60 * 1000;
const rt::LocalDateTime monday_morning{2026, 12, 14, 9, 0, 0, 0};

class PlayRecordTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        catalog::reset_catalog_state();
        parental::reset_play_time_state();
        playback::reset_playback_state();
        parental::bind_play_time_timer(window);
        parental::bind_settings_panel(window);
        parental::bind_parents_page(window);
        playback::bind_content_list(window);
        shell::set_shown_category(catalog::shown_list_category);
        shell::set_restriction_check(parental::categories_restricted);
        shell::set_open_check(parental::category_open);
        rt::testing::set_local_clock(monday_morning);
        rt::testing::set_monotonic_clock(now_ms);
        program_dir.write("ks.swf", std::string(400, 'k'));
        parental::load_parental_settings(); // a first start
    }
    void TearDown() override {
        shell::set_shown_category(nullptr);
        shell::set_restriction_check(nullptr);
        shell::set_open_check(nullptr);
        rt::testing::set_monotonic_clock(std::nullopt);
        rt::testing::set_local_clock(std::nullopt);
        playback::reset_playback_state();
        MainWindowFixture::TearDown();
    }

    // Time passes on both clocks the program reads.
    void pass_minutes(int minutes) {
        now_ms += minutes * minute_ms;
        rt::testing::set_monotonic_clock(now_ms);
        rt::LocalDateTime later = rt::date_time_at(rt::seconds_since_1970(wall) + minutes * 60);
        wall = later;
        rt::testing::set_local_clock(wall);
    }
    void pass_seconds(int seconds) {
        now_ms += seconds * 1000LL;
        rt::testing::set_monotonic_clock(now_ms);
        wall = rt::date_time_at(rt::seconds_since_1970(wall) + seconds);
        rt::testing::set_local_clock(wall);
    }
    // Shows a category's list (as its button would) and double-clicks a text entry of it.
    void play_from(const char* list_path, const char* name) {
        testsupport::play_from_list(window(), program_dir, list_path, name);
    }
    bool refused() {
        return find<rt::FlashPlayer>("Flash播放器1").movie() == parental::refusal_substitute();
    }
    void set_budget(int category, int minutes) {
        window()
            .control(parental::control_of(lock::budget_setting(category)))
            .set_text(std::to_string(minutes));
        testsupport::save_panel_to_lock();
    }
    void enter_password() {
        click("按钮3");
        control("编辑框10")
            .set_text(parental::lock_keeps_default_password() ? "907184"
                                                              : testsupport::parent_password);
        click("按钮7");
    }
    // The lock's rows, newest first.
    std::vector<testsupport::LockRow> latest_rows() {
        std::vector<testsupport::LockRow> rows = testsupport::lock_rows();
        std::reverse(rows.begin(), rows.end());
        return rows;
    }

    std::int64_t now_ms = 1'000'000;
    rt::LocalDateTime wall = monday_morning;
};

// 儿童故事 has 10 minutes a day: after them a new story is refused with its own words, while
// what plays goes on and the songs play on; 0 means no budget, and the parenting topics are
// never counted.
TEST_F(PlayRecordTest, ACategoryRunsOutAfterItsMinutesWhileAnotherPlays) {
    set_budget(1, 10);
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    EXPECT_TRUE(messages.empty());
    pass_minutes(6);
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    EXPECT_TRUE(messages.empty()) << "6 of 10 minutes used";
    pass_minutes(4);
    play_from("\\data\\儿童故事.ini", "小猫.txt");
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，今天的儿童故事时间用完了，去玩别的吧！"});
    EXPECT_FALSE(refused()) << "a budget's refusal stopped what plays";
    EXPECT_TRUE(control("分组框4").visible()) << "the story before goes on";

    struct Case {
        const char* list;
        int played_minutes;
    } cases[] = {{"\\data\\中文儿歌.ini", 300}, {"\\data\\新生儿喂养.ini", 300}};
    for (const Case& c : cases) {
        set_budget(4, 0);
        messages.clear();
        play_from(c.list, "歌.txt");
        pass_minutes(c.played_minutes);
        play_from(c.list, "歌二.txt");
        EXPECT_TRUE(messages.empty()) << c.list;
        EXPECT_FALSE(refused()) << c.list;
    }
    // A new day starts the budget afresh.
    pass_minutes(24 * 60);
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小猫.txt");
    EXPECT_TRUE(messages.empty());

    std::vector<int> outcomes;
    for (const testsupport::LockRow& row : latest_rows())
        outcomes.push_back(row.outcome);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), 4 /* the budget's refusal */), 1);
}

// The recent list and a search have no category of their own: an entry counts for its first
// open category by the catalogs.
TEST_F(PlayRecordTest, FromTheRecentListAnEntryCountsForItsFirstOpenCategory) {
    shell::set_category_lookup([](std::string_view name) {
        return name == "共享.txt"_gbk ? std::vector<int>{2, 3} : std::vector<int>{};
    });
    find<rt::CheckBox>("选择框2").set_checked(false);
    set_budget(3, 5);
    play_from("\\cy.txt", "共享.txt");
    pass_minutes(5);
    play_from("\\cy.txt", "共享.txt");
    shell::set_category_lookup(nullptr);
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，今天的童话故事时间用完了，去玩别的吧！"});
    const auto entries = latest_rows();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, 3);
    EXPECT_EQ(entries[0].outcome, 4) << "the budget's refusal";
    EXPECT_EQ(entries[1].category, 3);
    EXPECT_EQ(entries[1].seconds, 300);
}

// More time is the parent's: the buttons do nothing until the password opened the panel and
// the page.
TEST_F(PlayRecordTest, MoreTimeIsGrantedOnlyBehindThePassword) {
    set_budget(1, 10);
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    pass_minutes(10);
    click("按钮10");
    EXPECT_EQ(testsupport::lock_seconds_today(1), 600);
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    EXPECT_EQ(messages.size(), 1u) << "granted without the password";

    enter_password();
    click("按钮9");
    ASSERT_TRUE(control("分组框8").visible());
    rt::testing::choose_item(find<rt::ComboBox>("组合框4"), 0);
    click("按钮10");
    EXPECT_EQ(rt::gbk_to_utf8(control("标签15").text()), "还可以玩 15 分钟");
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    EXPECT_TRUE(messages.empty());
    pass_minutes(15);
    play_from("\\data\\儿童故事.ini", "小猫.txt");
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，今天的儿童故事时间用完了，去玩别的吧！"});

    // Closing the panel locks the page again.
    click("按钮6");
    EXPECT_FALSE(control("分组框8").visible());
    click("按钮11");
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小狗.txt");
    EXPECT_EQ(messages.size(), 1u) << "granted behind a closed panel";
    click("按钮9");
    EXPECT_FALSE(control("分组框8").visible());
}

// The panel's button says the limits are behind it, and the budget's line follows the minutes
// as the parent types them, before anything is saved.
TEST_F(PlayRecordTest, TheBudgetsAreNamedOnThePanelAndTheirLineFollowsTyping) {
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    pass_minutes(3);
    enter_password();
    EXPECT_NE(rt::gbk_to_utf8(control("按钮9").text()).find("每天限时"), std::string::npos);
    const rt::Control button = control("按钮9");
    const rt::Control beside = control("组合框3");
    EXPECT_GE(button.left(), beside.left() + beside.width()) << "the button runs into the box";
    EXPECT_LE(button.left() + button.width(), control("分组框6").width());
    click("按钮9");
    rt::testing::choose_item(find<rt::ComboBox>("组合框4"), 0);
    EXPECT_EQ(rt::gbk_to_utf8(control("标签15").text()), "今天不限时");
    rt::Control minutes = window().control(parental::control_of(lock::budget_setting(1)));
    minutes.set_text("");
    rt::testing::type_text(minutes, "1");
    EXPECT_EQ(rt::gbk_to_utf8(control("标签15").text()), "超出 2 分钟");
    rt::testing::type_text(minutes, "0");
    EXPECT_EQ(rt::gbk_to_utf8(control("标签15").text()), "还可以玩 7 分钟");
    minutes.set_text("");
    EXPECT_EQ(rt::gbk_to_utf8(control("标签15").text()), "今天不限时");
}

// The chart's figure above today's bar and the text under it round the same seconds the same
// way: to the nearest minute, a half minute up.
TEST_F(PlayRecordTest, TheChartAndTheTextGiveTodaysMinutesAlike) {
    enter_password();
    click("按钮9");
    struct Step {
        const char* list;
        const char* name;
        int seconds;
        long total_minutes; // after this step
    } steps[] = {
        {"\\data\\儿童故事.ini", "小熊.txt", 4 * 60 + 20, 4},   // 4:20 in all
        {"\\data\\中文儿歌.ini", "拍手歌.txt", 4 * 60 + 20, 9}, // 8:40
        {"\\data\\中文儿歌.ini", "摇篮曲.txt", 110, 11},        // 10:30
        {"\\data\\儿童故事.ini", "小兔.txt", 29, 11},           // 10:59
    };
    int played = 0;
    for (const Step& step : steps) {
        play_from(step.list, step.name);
        pass_seconds(step.seconds);
        played += step.seconds;
        enter_password(); // a session of ten minutes at most
        click("按钮9");   // shows the page afresh
        const double chart_minutes = find<rt::BarChart>("图表1").column_total(13);
        EXPECT_NEAR(chart_minutes, played / 60.0, 1e-9) << played;
        EXPECT_EQ(std::lround(chart_minutes), step.total_minutes) << played;
        EXPECT_EQ(rt::gbk_to_utf8(control("标签14").text()),
                  "今天一共玩了 " + std::to_string(step.total_minutes) +
                      " 分钟，今天开放 1440 分钟")
            << played;
    }
}

// A scripted day: two stories and a song, the last story refused outside the window; the rows,
// the minutes, the page and the export say the same.
TEST_F(PlayRecordTest, AScriptedDayGivesItsRowsMinutesChartAndExport) {
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    pass_minutes(12);
    play_from("\\data\\中文儿歌.ini", "=拍手,歌\".txt");
    pass_minutes(8);
    control("编辑框4").set_text("9"); // the window ends at 9:20 now
    testsupport::save_panel_to_lock();
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    EXPECT_TRUE(refused());
    EXPECT_EQ(testsupport::lock_seconds_today(1), 720);
    EXPECT_EQ(testsupport::lock_seconds_today(4), 480);

    control("编辑框4").set_text("24");
    testsupport::save_panel_to_lock();
    enter_password();
    click("按钮9");
    auto chart = find<rt::BarChart>("图表1");
    ASSERT_EQ(chart.column_count(), 14);
    EXPECT_DOUBLE_EQ(chart.column_total(13), 20.0);
    EXPECT_EQ(rt::gbk_to_utf8(control("标签14").text()),
              "今天一共玩了 20 分钟，今天开放 1440 分钟");
    auto latest = find<rt::ListView>("超级列表框2");
    ASSERT_EQ(latest.row_count(), 3);
    EXPECT_EQ(rt::gbk_to_utf8(latest.cell(0, 4)), "不在开放时间");
    EXPECT_EQ(rt::gbk_to_utf8(latest.cell(1, 1)), "8分00秒");
    EXPECT_EQ(rt::gbk_to_utf8(latest.cell(2, 0)), "12-14 09:00");

    // The bars are painted in their categories' colours, the story's taller than the song's.
    const rt::testing::ControlPicture picture = rt::testing::control_picture(chart);
    auto count = [&](rt::Colour colour) {
        return std::count(picture.pixels.begin(), picture.pixels.end(), colour);
    };
    const auto story_pixels = count(chart.series_colour(0));
    const auto song_pixels = count(chart.series_colour(3));
    EXPECT_GT(song_pixels, 100);
    EXPECT_NEAR(static_cast<double>(story_pixels) / static_cast<double>(song_pixels), 12.0 / 8.0,
                0.25);

    click("按钮12");
    EXPECT_EQ(program_dir.read("播放记录.csv"),
              "\xEF\xBB\xBF"
              "开始时间,时长(秒),栏目,节目,结果\r\n"
              "2026-12-14 09:00:00,720,儿童故事,小熊.txt,播放\r\n"
              "2026-12-14 09:12:00,480,中文儿歌,\"'=拍手,歌\"\".txt\",播放\r\n"
              "2026-12-14 09:20:00,0,儿童故事,小兔.txt,不在开放时间\r\n");
    EXPECT_TRUE(rt::gbk_to_utf8(control("标签16").text()).starts_with("已保存到 "));
}

// The chart speaks the skin's colours: a category takes its button's background.
TEST_F(PlayRecordTest, TheChartTakesTheCategoryButtonsSkinColours) {
    lanmei_style_begin();
    lanmei_style_set_control_rule("超级按钮2"_gbk.c_str(), "background-color", "#123456");
    lanmei_style_set_control_rule("超级按钮3"_gbk.c_str(), "background",
                                  "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #abcdef, "
                                  "stop:1 #000000)");
    ASSERT_EQ(lanmei_style_apply(), 1);
    enter_password();
    click("按钮9");
    auto chart = find<rt::BarChart>("图表1");
    EXPECT_EQ(chart.series_colour(1), (rt::Colour{0x12, 0x34, 0x56}));
    EXPECT_EQ(chart.series_colour(2), (rt::Colour{0xab, 0xcd, 0xef}));
    EXPECT_EQ(chart.series_colour(0), (rt::Colour{229, 57, 53})) << "no rule: its own colour";
    lanmei_style_begin();
    lanmei_style_apply();
}

} // namespace
