// The play-time decision and the refusal the player gives.
#include "net/gateway.h"
#include "parental/play_clock.h"
#include "parental/play_time_policy.h"
#include "parental/play_time_state.h"
#include "parental/settings_file.h"
#include "parental/settings_panel.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "support/main_window_fixture.h"
#include "support/test_service.h"

using namespace rt::literals;

namespace {
// 2026-12-14 is a Monday, 2026-12-15 a Tuesday.
rt::LocalDateTime at(int day, int hour, int minute, int second) {
    return rt::LocalDateTime{2026, 12, day, hour, minute, second, 0};
}
} // namespace

class PlayTimePolicyTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        parental::reset_play_time_state();
        parental::bind_settings_panel(window);
        parental::bind_play_time_timer(window);
    }
    // Each case is a computer whose clock reads `now` from the start: no earlier time seen.
    bool allowed_at(const rt::LocalDateTime& now) {
        parental::reset_play_time_state();
        rt::testing::set_local_clock(now);
        parental::evaluate_play_time_policy();
        return parental::play_time_state().play_allowed == 1;
    }
    void set_times(std::initializer_list<const char*> values) {
        int box = 1;
        for (const char* value : values)
            control(("编辑框" + std::to_string(box++)).c_str()).set_text(value);
    }
};

TEST(Weekday, KnownDates) {
    EXPECT_EQ(rt::weekday_of(2026, 12, 13), 0);
    EXPECT_EQ(rt::weekday_of(2026, 12, 14), 1);
    EXPECT_EQ(rt::weekday_of(2024, 2, 29), 4);
    EXPECT_EQ(rt::weekday_of(2000, 1, 1), 6);
}

TEST_F(PlayTimePolicyTest, WindowBoundsAreInclusiveOnATickedDay) {
    set_times({"8", "0", "0", "20", "0", "0"});
    find<rt::CheckBox>("选择框19").set_checked(false); // Tuesday
    struct Case {
        rt::LocalDateTime now;
        bool allowed;
    } cases[] = {
        {at(14, 8, 0, 0), true},    {at(14, 20, 0, 0), true},  {at(14, 12, 30, 0), true},
        {at(14, 7, 59, 59), false}, {at(14, 20, 0, 1), false}, {at(15, 12, 0, 0), false},
        {at(15, 8, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allowed_at(c.now), c.allowed)
            << c.now.day << " " << c.now.hour << ":" << c.now.minute << ":" << c.now.second;
}

TEST_F(PlayTimePolicyTest, DefaultsAlwaysAllow) {
    for (int day = 13; day <= 19; ++day)
        for (auto [h, m, s] : {std::tuple{0, 0, 0}, {12, 0, 0}, {23, 59, 59}})
            EXPECT_TRUE(allowed_at(at(day, h, m, s))) << day << " " << h;
}

TEST_F(PlayTimePolicyTest, EmptyBoxesAllowOnlyTheFirstSecondOfTheDay) {
    set_times({"", "", "", "", "", ""});
    EXPECT_TRUE(allowed_at(at(14, 0, 0, 0)));
    EXPECT_FALSE(allowed_at(at(14, 0, 0, 1)));
    find<rt::CheckBox>("选择框18").set_checked(false);
    EXPECT_FALSE(allowed_at(at(14, 0, 0, 0)));
}

TEST_F(PlayTimePolicyTest, HandEditedStartAfterEndNeverAllows) {
    program_dir.write("peizi.ini",
                      "[运行时间]\r\n开始时间-小时=20\r\n结束时间-小时=8\r\n周一=真\r\n"_gbk);
    parental::load_parental_settings();
    for (int hour : {0, 7, 8, 12, 20, 23})
        EXPECT_FALSE(allowed_at(at(14, hour, 0, 0))) << hour;
}

TEST_F(PlayTimePolicyTest, TextsThatAreNotNumbersReadAsTheirLeadingDigits) {
    set_times({"8x", "", "", "9abc", "", ""});
    EXPECT_TRUE(allowed_at(at(14, 8, 30, 0)));
    EXPECT_FALSE(allowed_at(at(14, 9, 0, 1)));
    set_times({"-5", "0", "0", "1", "0", "0"});
    EXPECT_TRUE(allowed_at(at(14, 0, 0, 0))) << "\"-5\" has no leading digits and reads as 0";
}

TEST_F(PlayTimePolicyTest, UnsavedChangeOnThePanelIsObeyedAtTheNextEvaluation) {
    control("分组框6").show();
    EXPECT_TRUE(allowed_at(at(14, 10, 0, 0)));
    find<rt::CheckBox>("选择框18").set_checked(false);
    EXPECT_FALSE(allowed_at(at(14, 10, 0, 0)));
}

TEST_F(PlayTimePolicyTest, TimerTickReevaluates) {
    rt::testing::set_local_clock(at(14, 10, 0, 0));
    find<rt::CheckBox>("选择框18").set_checked(false);
    parental::play_time_state().play_allowed = 1;
    rt::testing::fire_timer(find<rt::Timer>("时钟4"));
    EXPECT_EQ(parental::play_time_state().play_allowed, 0);
}

TEST_F(PlayTimePolicyTest, RefusalShowsTheMessageAndSubstitutesTheAnimation) {
    rt::testing::set_local_clock(at(14, 10, 0, 0));
    EXPECT_EQ(parental::play_time_gate("item.swf"), "item.swf");
    EXPECT_TRUE(messages.empty());
    find<rt::CheckBox>("选择框18").set_checked(false);
    EXPECT_EQ(parental::play_time_gate("item.swf"), rt::program_directory() + "\\ks.swf");
    EXPECT_EQ(message_texts(), std::vector<std::string>{"小朋友，今天我们玩的时间到了哟！"});
    EXPECT_EQ(messages[0].title, "");
}

TEST_F(PlayTimePolicyTest, EndlessDigitsInAHandEditedFileNeverWrapRound) {
    struct Case {
        const char* times[6];
        bool allowed;
    } cases[] = {
        {{"9999999999999999", "0", "0", "24", "0", "0"}, false},
        {{"0", "99999999999999999999", "0", "24", "0", "0"}, false},
        {{"0", "0", "0", "9999999999999999", "0", "0"}, true},
        {{"0", "0", "0", "99999999999999999999999999999999", "99999999999999999", "9"}, true},
    };
    for (const Case& c : cases) {
        int box = 1;
        for (const char* value : c.times)
            control(("编辑框" + std::to_string(box++)).c_str()).set_text(value);
        EXPECT_EQ(allowed_at(at(14, 12, 0, 0)), c.allowed)
            << c.times[0] << " " << c.times[1] << " " << c.times[3];
    }
}

// The clock the policy believes: the computer's, unless it falls behind the latest time seen,
// in this run or a run before; the service's time of day when it was read at start-up.
class PlayClockTest : public PlayTimePolicyTest {
  protected:
    void SetUp() override {
        PlayTimePolicyTest::SetUp();
        rt::testing::set_monotonic_clock(1'000'000);
        set_times({"8", "0", "0", "20", "0", "0"});
    }
    void TearDown() override {
        net::gateway_state() = net::GatewayState{};
        rt::testing::set_monotonic_clock(std::nullopt);
        PlayTimePolicyTest::TearDown();
    }
    // The computer's clock reads `now`, `elapsed_s` seconds of real time after the last look.
    bool allowed_later(const rt::LocalDateTime& now, int elapsed_s) {
        monotonic_ms += elapsed_s * 1000;
        rt::testing::set_monotonic_clock(monotonic_ms);
        rt::testing::set_local_clock(now);
        parental::evaluate_play_time_policy();
        return parental::play_time_state().play_allowed == 1;
    }
    std::int64_t monotonic_ms = 1'000'000;
};

TEST_F(PlayClockTest, AClockMovedBackWhileRunningIsNotBelieved) {
    EXPECT_FALSE(allowed_later(at(14, 21, 0, 0), 0));
    EXPECT_FALSE(allowed_later(at(14, 18, 0, 0), 60)) << "three hours back reopened the window";
    EXPECT_FALSE(allowed_later(at(14, 18, 1, 0), 60));
    EXPECT_EQ(rt::gbk_to_utf8(control("标签12").text()), "本机时间");
    // A clock the system sets right by a minute is still believed, and so is one going on.
    parental::reset_play_time_state();
    EXPECT_TRUE(allowed_later(at(14, 19, 59, 0), 0));
    EXPECT_TRUE(allowed_later(at(14, 19, 58, 30), 10));
    EXPECT_FALSE(allowed_later(at(14, 20, 5, 0), 300));
}

TEST_F(PlayClockTest, AClockMovedBackBetweenTwoStartsIsNotBelieved) {
    rt::testing::set_local_clock(at(14, 21, 0, 0));
    parental::save_parental_settings();
    EXPECT_FALSE(allowed_later(at(14, 21, 0, 0), 0));
    parental::save_time_mark(); // the program ends

    // The next start, with the clock three hours back.
    parental::reset_play_time_state();
    monotonic_ms = 5'000; // a new process
    rt::testing::set_monotonic_clock(monotonic_ms);
    rt::testing::set_local_clock(at(14, 18, 0, 0));
    parental::load_parental_settings();
    EXPECT_FALSE(allowed_later(at(14, 18, 0, 0), 0)) << "the time seen before was forgotten";

    // The next morning, the computer left on overnight, its clock is believed again.
    EXPECT_TRUE(allowed_later(at(15, 9, 0, 0), 12 * 3600));
}

TEST_F(PlayClockTest, AProgramEndedByForceStillKeepsTheTimeItSaw) {
    rt::testing::set_local_clock(at(14, 19, 0, 0));
    parental::save_parental_settings();
    EXPECT_TRUE(allowed_later(at(14, 19, 0, 0), 0));
    EXPECT_FALSE(allowed_later(at(14, 21, 0, 0), 7200)); // a tick at nine, then killed

    parental::reset_play_time_state();
    monotonic_ms = 5'000; // a new process
    rt::testing::set_monotonic_clock(monotonic_ms);
    rt::testing::set_local_clock(at(14, 18, 0, 0));
    parental::load_parental_settings();
    EXPECT_FALSE(allowed_later(at(14, 18, 0, 0), 0)) << "only the time saved at seven was kept";
}

// The end of summer time sets the local clock back an hour without moving time: the play clock
// counts in UTC and follows the zone, so the hour is neither lost nor doubled.
TEST_F(PlayClockTest, TheEndOfSummerTimeIsNoClockMovedBack) {
    set_times({"8", "0", "0", "19", "0", "0"});
    const std::int64_t half_past_seven_summer = rt::seconds_since_1970(at(14, 19, 30, 0)) - 3600;
    rt::testing::set_wall_clock(rt::WallClock{half_past_seven_summer, 3600});
    EXPECT_FALSE(parental::evaluate_play_time_policy());
    monotonic_ms += 10'000;
    rt::testing::set_monotonic_clock(monotonic_ms);
    rt::testing::set_wall_clock(rt::WallClock{half_past_seven_summer + 10, 0}); // 18:30:10 now
    EXPECT_TRUE(parental::evaluate_play_time_policy()) << "the zone's change read as a clock moved";
    EXPECT_TRUE(parental::play_moment().local_believed);
    rt::testing::set_wall_clock(std::nullopt);
}

TEST_F(PlayClockTest, TheServicesClockDecidesTheTimeOfDay) {
    testsupport::TestService service;
    service.service().set_gateway(
        [](std::string_view, std::string_view) { return std::string("2026-12-14 23:00:00"); });
    rt::testing::set_local_clock(at(14, 10, 0, 0));
    ASSERT_TRUE(net::gateway_connect(service.base_address() + "db/", "miro2.asp", window()));
    EXPECT_FALSE(allowed_later(at(14, 10, 0, 0), 0)) << "the computer's 10:00 decided";
    EXPECT_EQ(rt::gbk_to_utf8(control("标签12").text()), "服务器时间");
    // Its time of day goes on with real time, not with the computer's clock.
    EXPECT_TRUE(allowed_later(at(14, 10, 0, 0), 10 * 3600)) << "9:00 the next morning";
}

// The gateway keeps its own copy of the service's time, moved on by a one-second timer; the
// policy's time of day still goes at the speed of real time.
TEST_F(PlayClockTest, TheServicesClockGoesAtRealSpeedWhileTheGatewayTicks) {
    testsupport::TestService service;
    service.service().set_gateway(
        [](std::string_view, std::string_view) { return std::string("2026-12-14 19:59:00"); });
    ASSERT_TRUE(net::gateway_connect(service.base_address() + "db/", "miro2.asp", window()));
    for (int second = 0; second < 60; ++second)
        net::gateway_clock_tick();
    EXPECT_TRUE(allowed_later(at(14, 10, 0, 0), 60)) << "20:00:00 is the window's last second";
    net::gateway_clock_tick();
    EXPECT_FALSE(allowed_later(at(14, 10, 0, 0), 1));
}
