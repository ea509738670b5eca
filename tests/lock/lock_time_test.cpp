// What the lock takes for "now" in the program's own home, where the wall clock is the child's:
// believed within two minutes of the count, a floor across starts, summer time no move; and in
// the guard's, where the system's clock is believed.
#include "build_settings.h"
#include "lock/lock_core.h"
#include "lock/lock_time.h"
#include "lock/program_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

constexpr int zone = 8 * 3600;
// Monday 14 December 2026, 0:00 local time.
constexpr std::int64_t monday_local = 1'797'206'400;

std::int64_t hours(int h, int m = 0) {
    return h * 3600 + m * 60;
}

struct Clocks {
    std::int64_t utc = monday_local + hours(21) - zone;
    int zone_offset = zone;
    std::int64_t boot_ms = 1'000'000;
    std::string boot = "boot-1";

    lock::LockClocks clocks() {
        return {[this] {
                    return lock::WallReading{utc, zone_offset};
                },
                [this] { return boot_ms; }, [this] { return boot_ms; }, [this] { return boot; }};
    }
    // Real time passes.
    void pass(std::int64_t seconds) {
        utc += seconds;
        boot_ms += seconds * 1000;
    }
    // The wall clock reads this local time of Monday (or the days after), nothing else moving.
    void set_wall(std::int64_t local_since_monday) {
        utc = monday_local + local_since_monday - zone_offset;
    }
};

std::int64_t local_since_monday(lock::LockTime& time) {
    return time.local_seconds() - monday_local;
}

TEST(LockTime, AClockMovedBackWhileRunningIsNotBelieved) {
    Clocks clocks;
    lock::LockTime time(clocks.clocks(), false);
    EXPECT_EQ(local_since_monday(time), hours(21));
    clocks.pass(60);
    clocks.set_wall(hours(18));
    EXPECT_EQ(local_since_monday(time), hours(21, 1)) << "three hours back reopened the window";
    const std::optional<lock::ClockJump> jump = time.take_jump();
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->off_by, -(hours(3) + 60));
    EXPECT_FALSE(time.take_jump()) << "noted once";
    // A clock the system sets right by a minute is still believed.
    clocks.set_wall(hours(21, 1) - 50);
    EXPECT_EQ(local_since_monday(time), hours(21, 1) - 50);
}

TEST(LockTime, TheLatestTimeSeenIsAFloorForTheNextBoot) {
    Clocks clocks;
    std::string mark;
    {
        lock::LockTime time(clocks.clocks(), false);
        EXPECT_EQ(local_since_monday(time), hours(21));
        mark = time.mark();
    }
    // The next boot, its clock three hours back: the time seen before holds.
    clocks.boot = "boot-2";
    clocks.boot_ms = 5'000;
    clocks.set_wall(hours(18));
    lock::LockTime next(clocks.clocks(), false);
    next.take_mark(mark);
    EXPECT_EQ(local_since_monday(next), hours(21));
    // Set right the next morning, the computer left on overnight, its clock is believed again.
    clocks.pass(hours(12));
    clocks.set_wall(hours(33));
    EXPECT_EQ(local_since_monday(next), hours(33));
    // A mark of the first versions (local seconds alone) is a floor as well.
    lock::LockTime older(clocks.clocks(), false);
    older.take_mark(std::to_string(monday_local + hours(40)));
    EXPECT_EQ(local_since_monday(older), hours(40));
}

// The end of summer time sets the local clock back an hour without moving time: the lock
// counts in UTC and follows the zone, so the hour is neither lost nor doubled.
TEST(LockTime, TheEndOfSummerTimeIsNoClockMovedBack) {
    Clocks clocks;
    clocks.zone_offset = zone + 3600;
    lock::LockTime time(clocks.clocks(), false);
    const std::int64_t before = time.local_seconds();
    clocks.pass(10);
    clocks.zone_offset = zone;
    EXPECT_EQ(time.local_seconds(), before + 10 - 3600);
    EXPECT_FALSE(time.take_jump()) << "the zone's change read as a clock moved";
}

TEST(LockTime, TheGuardBelievesTheSystemsClock) {
    Clocks clocks;
    lock::LockTime time(clocks.clocks(), true);
    clocks.set_wall(hours(18));
    EXPECT_EQ(local_since_monday(time), hours(18));
    time.take_mark("1,0,boot-1,1");
    EXPECT_EQ(local_since_monday(time), hours(18));
}

// A start in the same boot takes the latest time seen before it asks the clock: a date moved
// forward once, then again before the next start, is believed neither time.
TEST(LockTime, AStartTakesTheMarkBeforeItAsksTheClock) {
    testsupport::TempDir folder;
    Clocks clocks;
    clocks.set_wall(hours(7 * 24 + 10)); // next Monday 10:00, with no mark to say otherwise
    auto start = [&] {
        lock::LockConfig config;
        config.default_password = config.default_password_form = "907184";
        config.tally_account = 1000;
        auto core = std::make_unique<lock::LockCore>(
            std::make_unique<lock::ProgramStore>(folder.native(), 1000, "907184",
                                                 [] { return monday_local; }),
            lock::LockTime(clocks.clocks(), false), config);
        const lock::ConnectionId connection = core->open_connection(1000);
        core->ask(connection, "LANMEI-GUARD 2");
        return std::pair{std::move(core), connection};
    };
    {
        auto [core, connection] = start();
        core->tick();
    }
    clocks.pass(5);
    clocks.set_wall(hours(8 * 24 + 10)); // the Tuesday after it
    auto [core, connection] = start();
    EXPECT_EQ(core->ask(connection, "CLOCK"),
              "OK " + std::to_string(monday_local + hours(7 * 24 + 10) + 5) + " computer");
}

} // namespace
