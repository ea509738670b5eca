// The lock's rules over its settings' texts: the window's bounds, the weekdays, what a time
// box's text means, and how long play may go on.
#include "lock/lock_rules.h"
#include "lock/lock_settings.h"

#include <gtest/gtest.h>

namespace {

// 2026-12-14 is a Monday, 2026-12-15 a Tuesday.
lock::DateTime at(int day, int hour, int minute, int second) {
    return {2026, 12, day, hour, minute, second, day == 14 ? 1 : day == 15 ? 2 : (day - 13) % 7};
}

lock::PlayTimeSettings window(std::initializer_list<const char*> times,
                              std::initializer_list<int> unticked = {}) {
    lock::LockSettings settings;
    int box = lock::start_hour;
    for (const char* text : times)
        EXPECT_TRUE(settings.set(static_cast<lock::Setting>(box++), text)) << text;
    for (int weekday : unticked)
        settings.set(lock::weekday_setting(weekday), "0");
    return lock::play_time_of(settings);
}

TEST(LockRules, TheWindowsBoundsAreInclusiveOnATickedDay) {
    const auto eight_to_eight = window({"8", "0", "0", "20", "0", "0"}, {2});
    struct Case {
        lock::DateTime now;
        bool allowed;
    } cases[] = {
        {at(14, 8, 0, 0), true},    {at(14, 20, 0, 0), true},  {at(14, 12, 30, 0), true},
        {at(14, 7, 59, 59), false}, {at(14, 20, 0, 1), false}, {at(15, 12, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::play_allowed_at(eight_to_eight, c.now), c.allowed)
            << c.now.day << " " << c.now.hour << ":" << c.now.minute << ":" << c.now.second;
    for (int day = 13; day <= 19; ++day)
        for (auto [h, m, s] : {std::tuple{0, 0, 0}, {12, 0, 0}, {23, 59, 59}})
            EXPECT_TRUE(
                lock::play_allowed_at(lock::play_time_of(lock::LockSettings()), at(day, h, m, s)))
                << "the defaults, " << day << " " << h;
}

// Texts a hand-edited file may hold: empty is 0, the leading digits count, endless digits
// never wrap round, a start after the end never allows.
TEST(LockRules, TimeBoxTextsReadAsTheirLeadingDigits) {
    struct Case {
        std::initializer_list<const char*> times;
        lock::DateTime now;
        bool allowed;
    } cases[] = {
        {{"", "", "", "", "", ""}, at(14, 0, 0, 0), true},
        {{"", "", "", "", "", ""}, at(14, 0, 0, 1), false},
        {{"8x", "", "", "9abc", "", ""}, at(14, 8, 30, 0), true},
        {{"8x", "", "", "9abc", "", ""}, at(14, 9, 0, 1), false},
        {{"-5", "0", "0", "1", "0", "0"}, at(14, 0, 0, 0), true}, // "-5" has no leading digits
        {{"20", "0", "0", "8", "0", "0"}, at(14, 12, 0, 0), false},
        {{"20", "0", "0", "8", "0", "0"}, at(14, 21, 0, 0), false},
        {{"9999999999999999", "0", "0", "24", "0", "0"}, at(14, 12, 0, 0), false},
        {{"0", "99999999999999999999", "0", "24", "0", "0"}, at(14, 12, 0, 0), false},
        {{"0", "0", "0", "9999999999999999", "0", "0"}, at(14, 12, 0, 0), true},
        {{"0", "0", "0", "99999999999999999999999999999999", "99999999999999999", "9"},
         at(14, 12, 0, 0),
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::play_allowed_at(window(c.times), c.now), c.allowed)
            << *c.times.begin() << " at " << c.now.hour << ":" << c.now.second;
}

TEST(LockRules, SecondsUntilTheEnd) {
    struct Case {
        lock::PlayTimeSettings settings;
        lock::DateTime now;
        std::optional<long long> left;
    } cases[] = {
        {window({"8", "0", "0", "20", "0", "0"}), at(14, 19, 55, 0), 301}, // 20:00:00 allowed
        {window({"8", "0", "0", "20", "0", "0"}), at(14, 20, 0, 0), 1},
        {window({"0", "0", "0", "24", "0", "0"}), at(14, 23, 50, 0), std::nullopt}, // on
        {window({"0", "0", "0", "24", "0", "0"}, {2}), at(14, 23, 50, 0), 600},     // unticked
        {window({"8", "0", "0", "24", "0", "0"}), at(14, 23, 50, 0), 600},          // opens at 8:00
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::seconds_until_end(c.settings, c.now), c.left)
            << c.now.hour << ":" << c.now.minute;
}

TEST(LockRules, OnlyAWindowEndedTodayOnATickedDayIsOpenedByMoreMinutes) {
    struct Case {
        lock::PlayTimeSettings settings;
        bool more;
    } cases[] = {
        {window({"7", "0", "0", "8", "0", "0"}), true},
        {window({"10", "0", "0", "11", "0", "0"}), false},    // not yet begun
        {window({"7", "0", "0", "8", "0", "0"}, {1}), false}, // Monday unticked
        {window({"0", "0", "0", "24", "0", "0"}, {1}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::window_ended_today(c.settings, at(14, 9, 0, 0)), c.more);
    EXPECT_EQ(lock::open_minutes_on(window({"8", "0", "0", "20", "30", "0"}), at(14, 9, 0, 0)),
              750);
    EXPECT_EQ(lock::open_minutes_on(window({"8", "0", "0", "20", "0", "0"}, {1}), at(14, 9, 0, 0)),
              0);
}

} // namespace
