// The program's lock tells time by the content service's clock when it was read at start-up,
// moved on at the speed of real time, and the panel says which clock decides.
#include "net/gateway.h"
#include "parental/play_gate.h"
#include "parental/play_time_policy.h"
#include "parental/play_time_state.h"
#include "parental/settings_file.h"
#include "parental/settings_panel.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "support/lock_for_tests.h"
#include "support/main_window_fixture.h"
#include "support/test_service.h"

using namespace rt::literals;

namespace {
// 2026-12-14 is a Monday.
rt::LocalDateTime at(int day, int hour, int minute, int second) {
    return rt::LocalDateTime{2026, 12, day, hour, minute, second, 0};
}
} // namespace

TEST(Weekday, KnownDates) {
    EXPECT_EQ(rt::weekday_of(2026, 12, 13), 0);
    EXPECT_EQ(rt::weekday_of(2026, 12, 14), 1);
    EXPECT_EQ(rt::weekday_of(2024, 2, 29), 4);
    EXPECT_EQ(rt::weekday_of(2000, 1, 1), 6);
}

class ServiceClockTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        parental::bind_settings_panel(window);
        parental::bind_play_time_timer(window);
        rt::testing::set_monotonic_clock(monotonic_ms);
        rt::testing::set_local_clock(at(14, 10, 0, 0));
        for (int box : {1, 2, 3, 4, 5, 6})
            control(("编辑框" + std::to_string(box)).c_str())
                .set_text(box == 1   ? "8"
                          : box == 4 ? "20"
                                     : "0");
        testsupport::save_panel_to_lock(); // open 8:00 to 20:00
    }
    void TearDown() override {
        net::gateway_state() = net::GatewayState{};
        rt::testing::set_monotonic_clock(std::nullopt);
        MainWindowFixture::TearDown();
    }
    // The computer's clock reads 10:00 all along; `elapsed_s` seconds of real time pass.
    bool allowed_later(int elapsed_s) {
        monotonic_ms += elapsed_s * 1000LL;
        rt::testing::set_monotonic_clock(monotonic_ms);
        return parental::decide_play(1, "小熊.txt"_gbk).outcome == parental::PlayOutcome::Played;
    }
    std::int64_t monotonic_ms = 1'000'000;
};

TEST_F(ServiceClockTest, TheServicesClockDecidesTheTimeOfDay) {
    testsupport::TestService service;
    service.service().set_gateway(
        [](std::string_view, std::string_view) { return std::string("2026-12-14 23:00:00"); });
    EXPECT_TRUE(allowed_later(0)) << "the computer's 10:00";
    ASSERT_TRUE(net::gateway_connect(service.base_address() + "db/", "miro2.asp", window()));
    EXPECT_FALSE(allowed_later(1)) << "the computer's 10:00 decided";
    parental::play_time_tick();
    EXPECT_EQ(rt::gbk_to_utf8(control("标签12").text()), "服务器时间");
    // Its time of day goes on with real time, not with the computer's clock.
    EXPECT_TRUE(allowed_later(10 * 3600)) << "9:00 the next morning";
}

// The gateway keeps its own copy of the service's time, moved on by a one-second timer; the
// lock's time of day still goes at the speed of real time.
TEST_F(ServiceClockTest, TheServicesClockGoesAtRealSpeedWhileTheGatewayTicks) {
    testsupport::TestService service;
    service.service().set_gateway(
        [](std::string_view, std::string_view) { return std::string("2026-12-14 19:59:00"); });
    ASSERT_TRUE(net::gateway_connect(service.base_address() + "db/", "miro2.asp", window()));
    for (int second = 0; second < 60; ++second)
        net::gateway_clock_tick();
    EXPECT_TRUE(allowed_later(60)) << "20:00:00 is the window's last second";
    net::gateway_clock_tick();
    EXPECT_FALSE(allowed_later(1));
}
