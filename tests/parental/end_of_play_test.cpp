// The end of play as the lock says it on the program's reports: a warning some minutes before,
// read aloud, with the minutes counting down on the stage, and what plays either let finish
// (the default) or stopped after a grace.
#include "parental/end_of_play.h"
#include "parental/play_gate.h"
#include "parental/play_meter.h"
#include "parental/play_time_policy.h"
#include "parental/play_time_state.h"
#include "parental/settings_panel.h"
#include "runtime/clock.h"
#include "runtime/countdown.h"
#include "runtime/events.h"
#include "runtime/notice.h"
#include "runtime/speech.h"
#include "runtime/text.h"
#include "support/lock_for_tests.h"
#include "support/main_window_fixture.h"

namespace {

rt::LocalDateTime at(int day, int hour, int minute, int second) {
    return {2026, 12, day, hour, minute, second, 0}; // 14 December 2026 is a Monday
}

int stops = 0;
std::string stop_words;

class EndOfPlayTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        parental::reset_play_time_state();
        parental::bind_settings_panel(window);
        parental::bind_play_time_timer(window);
        stops = 0;
        parental::set_stop_play_action([](const std::string& words) {
            ++stops;
            stop_words = rt::gbk_to_utf8(words);
        });
    }
    void TearDown() override {
        parental::set_stop_play_action(nullptr);
        rt::hide_notice();
        rt::hide_countdown();
        rt::speech::stop();
        rt::testing::set_monotonic_clock(std::nullopt);
        MainWindowFixture::TearDown();
    }
    void set_times(std::initializer_list<const char*> values) {
        int box = 1;
        for (const char* value : values)
            control(("编辑框" + std::to_string(box++)).c_str()).set_text(value);
    }
    // A story the lock lets through plays from now on, as the play routine meters it.
    void play_a_story() {
        const parental::PlayDecision decision =
            parental::decide_play(1, rt::utf8_to_gbk("小熊.txt"));
        ASSERT_EQ(decision.outcome, parental::PlayOutcome::Played);
        parental::start_meter(decision.category, rt::utf8_to_gbk("小熊.txt"), false);
    }
    // A tick of the play-time timer with the clocks `elapsed_s` on from the last one.
    void tick_at(const rt::LocalDateTime& now, int elapsed_s) {
        monotonic_ms += elapsed_s * 1000LL;
        rt::testing::set_monotonic_clock(monotonic_ms);
        rt::testing::set_local_clock(now);
        rt::testing::fire_timer(find<rt::Timer>("时钟4"));
    }
    std::int64_t monotonic_ms = 1'000'000;
};

TEST_F(EndOfPlayTest, TheWarningComesOnceBeforeTheEndAndStopsNothing) {
    tick_at(at(14, 19, 49, 0), 0);
    set_times({"8", "0", "0", "20", "0", "0"});
    testsupport::save_panel_to_lock();
    play_a_story();
    tick_at(at(14, 19, 50, 0), 60);
    EXPECT_FALSE(rt::notice_shown()) << "off by default";
    control("编辑框13").set_text("5");
    testsupport::save_panel_to_lock();
    tick_at(at(14, 19, 54, 0), 240);
    EXPECT_FALSE(rt::notice_shown());
    tick_at(at(14, 19, 55, 30), 90);
    ASSERT_TRUE(rt::notice_shown());
    EXPECT_EQ(rt::gbk_to_utf8(rt::notice_text()), "小朋友，再玩5分钟就要休息啦！");
    rt::hide_notice();
    tick_at(at(14, 19, 55, 32), 2);
    EXPECT_FALSE(rt::notice_shown()) << "warned again for the same end";
    EXPECT_EQ(stops, 0);
}

// The warning is read aloud, and from it on the time left counts down on the stage until play
// ends, or until more time takes the countdown away.
TEST_F(EndOfPlayTest, TheWarningIsSpokenAndTheLastMinutesCountDown) {
    tick_at(at(14, 19, 49, 0), 0);
    set_times({"8", "0", "0", "20", "0", "0"});
    control("编辑框13").set_text("5");
    testsupport::save_panel_to_lock();
    play_a_story();
    tick_at(at(14, 19, 50, 0), 60);
    EXPECT_FALSE(rt::countdown_shown());
    const std::int64_t heard_before = rt::testing::speech_samples_played();
    tick_at(at(14, 19, 55, 30), 330);
    ASSERT_TRUE(rt::countdown_shown());
    EXPECT_EQ(rt::countdown_text(), "4:31");
    for (int waited_ms = 0;
         rt::testing::speech_samples_played() == heard_before && waited_ms < 20000; waited_ms += 10)
        rt::PumpingWait().wait(10);
    EXPECT_GT(rt::testing::speech_samples_played(), heard_before)
        << "the warning was not read aloud";
    tick_at(at(14, 19, 58, 0), 150);
    EXPECT_EQ(rt::countdown_text(), "2:01") << "a tick sets the countdown to the clock's";
    // A story read meanwhile: its panel's buttons stay in sight and within reach. The stage
    // and the panel as large as the window at its design size makes them.
    for (const char* name : {"Flash播放器1", "分组框4"}) {
        control(name).set_width(595);
        control(name).set_height(470);
    }
    rt::show_countdown(control("Flash播放器1"), 121);
    control("分组框4").show();
    for (const char* button : {"播放按钮", "暂停按钮", "停止按钮", "超级链接框1"})
        EXPECT_FALSE(rt::testing::countdown_covers(control(button))) << button;
    // Nor does it stand over the words of a notice, such as "cannot play" or the warning.
    rt::show_notice(control("Flash播放器1"),
                    rt::utf8_to_gbk("这个节目现在打不开，等一会儿再试试吧"), 0);
    EXPECT_FALSE(rt::testing::countdown_covers_notice());
    rt::hide_notice();
    control("分组框4").hide();

    // The parent gives until 21:00: the countdown goes, and comes back before the new end.
    control("编辑框4").set_text("21");
    testsupport::save_panel_to_lock();
    tick_at(at(14, 19, 58, 2), 2);
    EXPECT_FALSE(rt::countdown_shown());
    tick_at(at(14, 20, 58, 0), 3598);
    EXPECT_TRUE(rt::countdown_shown());
    tick_at(at(14, 21, 0, 2), 122); // the end
    EXPECT_FALSE(rt::countdown_shown());
}

// With "让当前内容播完" a story (which has no end of its own) stops a minute at least after the
// end, as the grace box says; with "分钟后停止" after the grace, at the window's end and at
// midnight into a weekday left unticked; the child is told why.
TEST_F(EndOfPlayTest, WhatPlaysStopsAsTheLockSays) {
    struct Case {
        const char* what;
        int day;
        int choice;
        const char* grace;
        int stopped_after_s;
    } cases[] = {
        {"let finish, a story has no end of its own", 14, 0, "0", 60},
        {"stop after the grace", 15, 1, "5", 300},
    };
    rt::LocalDateTime last = at(14, 19, 59, 0);
    // The clocks move on to `now` as real time passes.
    const auto advance_to = [&](const rt::LocalDateTime& now) {
        tick_at(now, static_cast<int>(rt::seconds_since_1970(now) - rt::seconds_since_1970(last)));
        last = now;
    };
    tick_at(last, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stops = 0;
        advance_to(at(c.day, 19, 59, 0));
        find<rt::ComboBox>("组合框3").set_selected(c.choice);
        control("编辑框14").set_text(c.grace);
        set_times({"8", "0", "0", "20", "0", "0"});
        testsupport::save_panel_to_lock();
        play_a_story();
        // Seconds after 20:00:00.
        const auto after_eight = [&c](int seconds) {
            return at(c.day, 20, seconds / 60, seconds % 60);
        };
        advance_to(after_eight(2)); // the end
        for (int second = 32; second < 2 + c.stopped_after_s; second += 30)
            advance_to(after_eight(second));
        EXPECT_EQ(stops, 0) << "stopped before its time";
        advance_to(after_eight(2 + c.stopped_after_s));
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(stop_words, "小朋友，今天我们玩的时间到了哟！");
        parental::end_meter(); // the stop ends the entry, as the players' reset does
    }

    // Midnight into a weekday that is not ticked is an end too.
    stops = 0;
    advance_to(at(16, 23, 59, 0));
    set_times({"0", "0", "0", "24", "0", "0"});
    find<rt::CheckBox>("选择框21").set_checked(false); // Thursday
    testsupport::save_panel_to_lock();
    play_a_story();
    advance_to(at(17, 0, 0, 1));
    advance_to(at(17, 0, 5, 2));
    EXPECT_EQ(stops, 1);
}

} // namespace
