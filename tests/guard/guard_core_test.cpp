// The guard's decisions with clocks the test sets: accounts, budgets, the window, reports that
// stop, the password's back-off and the unlocked session, the settings handed over once.
#include "guard/guard_core.h"
#include "parental/guard_words.h"
#include "runtime/text.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Seconds counted as if local time were UTC: 20801 whole days and 32400 seconds, which is nine
// hours.
constexpr std::int64_t monday_nine = 1'797'238'800; // 14 December 2026, 9:00 local

// Names and values travel in hex, so that each stays one word of a request line whatever
// characters it holds.
std::string hex(std::string_view bytes) {
    return parental::guard_hex(bytes);
}

class GuardCoreTest : public ::testing::Test {
  protected:
    // The core gets functions instead of times, so a change to local or boot_ms shows at its next
    // look at the clock.
    GuardCoreTest()
        : core(state.native(), {[this] { return local; }, [this] { return boot_ms; }}, "907184") {}

    // Sends one line as this account and skips the greeting by marking the session greeted.
    // Without a session of the caller's own, the account's entry in the map is used, so a PLAY and
    // its later REPORTs share one session.
    std::string ask(std::uint32_t account, const std::string& line,
                    guard::Session* session = nullptr) {
        guard::Session& used = session ? *session : sessions[account];
        used.greeted = true;
        return core.handle(account, used, line);
    }
    // Moves both clocks by the same span, as real time would: one counts seconds, the other
    // milliseconds.
    void pass(std::int64_t seconds) {
        local += seconds;
        boot_ms += seconds * 1000;
    }
    // Unlocks with the default password. A failed ASSERT leaves this helper but not the calling
    // test.
    void unlock(guard::Session& session) {
        session.greeted = true;
        ASSERT_EQ(core.handle(0, session, "UNLOCK " + hex("907184")), "OK");
    }

    testsupport::TempDir state;
    std::int64_t local = monday_nine;
    std::int64_t boot_ms = 1'000'000;
    // Declared after the folder and the clocks because members are built in this order and
    // destroyed in reverse: the core finds them ready and is gone before the folder is.
    guard::GuardCore core;
    std::map<std::uint32_t, guard::Session> sessions;
};

TEST_F(GuardCoreTest, EachAccountKeepsItsOwnMinutes) {
    guard::Session parent;
    unlock(parent);
    // Budgets are set in minutes and answered in seconds, so 10 here becomes the 600 below.
    ASSERT_EQ(core.handle(0, parent, "SET budget.1 " + hex("10")), "OK");
    const std::string story = "PLAY 1 " + hex("小熊.txt");
    EXPECT_EQ(ask(1001, story), "OK 600");
    // Sixty reports ten seconds apart use up the 600 seconds exactly.
    for (int report = 0; report < 60; ++report) {
        pass(10);
        ask(1001, "REPORT playing");
    }
    EXPECT_EQ(ask(1001, "REPORT playing"), "END 4") << "ten minutes played";
    EXPECT_EQ(ask(1001, story), "NO 4");
    EXPECT_EQ(ask(1002, story), "OK 600") << "the other child's minutes";
    // TODAY lists seconds by category number, starting at 0, so category 1 is the second value.
    EXPECT_EQ(ask(1001, "TODAY").substr(0, 8), "OK 0,600");
    // A grant for the first child only (the session of ten minutes has ended meanwhile).
    unlock(parent);
    // Category, minutes, account. The 10 minutes of budget and 15 granted, less the 10 already
    // played, leave 900 seconds.
    EXPECT_EQ(core.handle(0, parent, "GRANT 1 15 1001"), "OK");
    EXPECT_EQ(ask(1001, story), "OK 900");
}

TEST_F(GuardCoreTest, APausedEntryDoesNotCountAndStoppedReportsEndIt) {
    guard::Session parent;
    unlock(parent);
    core.handle(0, parent, "SET budget.4 " + hex("5"));
    ask(7, "PLAY 4 " + hex("歌.mp3"));
    pass(60);
    // A report settles the time since the one before it by the state that held until now: these 60
    // seconds were played, while the 600 before the next report were paused.
    ask(7, "REPORT paused");
    pass(600);
    ask(7, "REPORT playing");
    pass(10);
    // The budget's 300 seconds less 60 and 10 played.
    EXPECT_EQ(ask(7, "REPORT playing"), "OK 230");
    // The program stopped reporting (it ended, or was stopped): its entry ends at the last
    // report and the silence is not counted.
    pass(3600);
    // No request arrives during the silence, so the entry is closed by the sweep, which the test
    // has to call itself.
    core.sweep();
    EXPECT_EQ(ask(7, "RESUME"), "NO none");
    EXPECT_EQ(ask(7, "TODAY").substr(0, 17), "OK 0,0,0,0,70,0,0");
}

// The digit after NO gives the reason: 1 outside the window's hours, 2 a weekday that is off, 3 a
// closed category, 4 no minutes left. OK -1 means play without a time limit.
TEST_F(GuardCoreTest, TheWindowTheWeekdayAndClosedCategoriesRefuse) {
    guard::Session parent;
    unlock(parent);
    struct Case {
        const char* key;
        const char* value;
        std::string request;
        std::string reply;
    } cases[] = {
        {"open", "0111111111111111", "PLAY 1 " + hex("a.txt"), "NO 3"},
        {"open", "1111111111111111", "PLAY 1 " + hex("a.txt"), "OK -1"}, // on into Tuesday
        {"end", "8:59:59", "PLAY 1 " + hex("a.txt"), "NO 1"},
        {"end", "24:0:0", "PLAY 2 " + hex("a.txt"), "OK -1"},
        {"weekdays", "1011111", "PLAY 2 " + hex("a.txt"), "NO 2"}, // Monday unticked
    };
    // The settings add up from case to case, so the second and fourth rows undo the one before
    // them; otherwise an earlier refusal could hide the one being tested. In weekdays the second
    // digit is Monday's.
    for (const Case& c : cases) {
        ASSERT_EQ(core.handle(0, parent, std::string("SET ") + c.key + " " + hex(c.value)), "OK")
            << c.key;
        EXPECT_EQ(ask(5, c.request), c.reply) << c.key << "=" << c.value;
    }
    // The end moves to 8:00 first, so that 20:00 is a valid time of day and is refused purely for
    // its place after the end.
    ASSERT_EQ(core.handle(0, parent, "SET end " + hex("8:0:0")), "OK");
    EXPECT_EQ(core.handle(0, parent, "SET start " + hex("20:0:0")), "NO bad")
        << "a start after the end";
    EXPECT_EQ(core.handle(0, parent, "SET start " + hex("25:0:0")), "NO bad");
}

TEST_F(GuardCoreTest, NothingChangesWithoutAnUnlockedSession) {
    guard::Session child;
    // This session is greeted but never unlocked, so the refusal comes from the lock and not from
    // a missing greeting.
    for (const std::string& change : {"SET open " + hex("0000000000000000"), "PASSWORD " + hex("1"),
                                      std::string("GRANT 1 30 5")})
        EXPECT_EQ(ask(5, change, &child), "NO locked") << change;
    // The session ends after ten minutes and with LOCK.
    guard::Session parent;
    unlock(parent);
    // One second more than the session's 600.
    pass(601);
    EXPECT_EQ(core.handle(0, parent, "SET warning " + hex("3")), "NO locked");
    unlock(parent);
    core.handle(0, parent, "LOCK");
    EXPECT_EQ(core.handle(0, parent, "SET warning " + hex("3")), "NO locked");
}

TEST_F(GuardCoreTest, WrongPasswordsBackOffAndTheHashNeverLeaves) {
    guard::Session session;
    session.greeted = true;
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("000000")), "NO wrong");
    // After five wrong tries even the right password has to wait, so a guesser learns nothing from
    // trying on.
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("907184")), "WAIT 30");
    pass(31);
    // Once the wait is over, a single further mistake doubles it from 30 to 60 seconds.
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("111111")), "NO wrong");
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("907184")), "WAIT 60");
    pass(61);
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("907184")), "OK");
    EXPECT_EQ(core.handle(9, session, "PASSWORD " + hex("246810")), "OK");
    const std::string settings = core.handle(9, session, "SETTINGS");
    // The reply carries values in hex, so the hash's usual beginning is searched for in hex as
    // well.
    EXPECT_EQ(settings.find(hex("$argon2id$")), std::string::npos);
    core.handle(9, session, "LOCK");
    // The old password is now simply wrong. That the next line succeeds at once shows that the
    // earlier unlock cleared the count of failures; otherwise this mistake would bring another
    // wait.
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("907184")), "NO wrong");
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("246810")), "OK");

    // An administrator's reset brings the default back, and the next unlock says so.
    ASSERT_TRUE(guard::GuardCore::reset_password(state.native()));
    // A second core on the same state folder plays the restarted guard and has to learn of the
    // reset from what is stored there.
    guard::GuardCore restarted(state.native(),
                               {[this] { return local; }, [this] { return boot_ms; }}, "907184");
    guard::Session after;
    after.greeted = true;
    EXPECT_EQ(restarted.handle(9, after, "UNLOCK " + hex("907184")), "OK reset");
}

TEST_F(GuardCoreTest, TheProgramsSettingsAreHandedOverOnceAndBadLinesAreRefused) {
    // The program's settings text is in GBK, so the test converts it before sending. It closes
    // category 1 and gives category 2 thirty minutes, the 1800 seconds below.
    const std::string ini =
        rt::utf8_to_gbk("[运行时间]\r\n开始时间-小时=8\r\n结束时间-小时=20\r\n周一=真\r\n"
                        "[开放目录]\r\n1=假\r\n2=真\r\n[家长选项]\r\n每日分钟-2=30\r\n");
    EXPECT_EQ(ask(5, "IMPORT " + hex(ini)), "OK");
    // The import needs no password, so it must work just once: a second one could reopen category
    // 1, which is still refused on the next line.
    EXPECT_EQ(ask(5, "IMPORT " + hex("[开放目录]\r\n1=真\r\n")), "NO already");
    EXPECT_EQ(ask(5, "PLAY 1 " + hex("a.txt")), "NO 3");
    EXPECT_EQ(ask(5, "PLAY 2 " + hex("b.txt")), "OK 1800");
    // Among these are a category past 16, a negative one, letters that are not hex and an odd
    // number of hex digits.
    for (const char* bad : {"PLAY", "PLAY 17 6161", "PLAY 1 zz", "PLAY -1 6161", "REPORT now",
                            "FLY", "", "PLAY 1 616"})
        EXPECT_TRUE(ask(5, bad).starts_with("NO")) << bad;
    // The greeting is sent without ask, which would mark the session greeted beforehand. The
    // refusal names the version the guard speaks.
    guard::Session fresh;
    EXPECT_EQ(core.handle(5, fresh, "LANMEI-GUARD 2"), "NO version 1");
}

TEST_F(GuardCoreTest, PlayAcrossMidnightCountsForEachDay) {
    guard::Session parent;
    unlock(parent);
    ASSERT_EQ(core.handle(0, parent, "SET budget.3 " + hex("20")), "OK");
    // Fifteen hours after nine is midnight, less ten minutes. The full 1200 seconds are still
    // granted, though just 600 remain of Monday.
    local = monday_nine + 15 * 3600 - 600; // 23:50
    ASSERT_EQ(ask(4, "PLAY 3 " + hex("夜.mp4")), "OK 1200");
    for (int report = 0; report < 90; ++report) { // 15 minutes, 5 of them on Tuesday
        pass(10);
        ask(4, "REPORT playing");
    }
    EXPECT_EQ(ask(4, "TODAY").substr(0, 12), "OK 0,0,0,300") << "Tuesday's share only";
    unlock(parent); // the quarter of an hour outlasted the session
    // Account and number of days, oldest day first, with 17 values for each: 600 seconds on Monday
    // and 300 on Tuesday under category 3.
    ASSERT_EQ(core.handle(0, parent, "DAYS 4 2"),
              "OK 0,0,0,600,0,0,0,0,0,0,0,0,0,0,0,0,0 0,0,0,300,0,0,0,0,0,0,0,0,0,0,0,0,0");
    // Midnight opened a new budget, so 1200 less 300 remain and Monday's 600 no longer count.
    EXPECT_EQ(ask(4, "REPORT playing"), "OK 900") << "Tuesday's budget less its five minutes";
}

TEST_F(GuardCoreTest, TheWholeDaysLimitSpansCategoriesButNotTheParentsTopics) {
    guard::Session parent;
    unlock(parent);
    ASSERT_EQ(core.handle(0, parent, "SET daylimit " + hex("10")), "OK");
    ASSERT_EQ(ask(8, "PLAY 1 " + hex("a.txt")), "OK 600");
    for (int report = 0; report < 40; ++report) {
        pass(10);
        ask(8, "REPORT playing");
    }
    // Forty reports used 400 of the day's 600 seconds, and another category gets just the rest.
    EXPECT_EQ(ask(8, "PLAY 2 " + hex("b.txt")), "OK 200");
    for (int report = 0; report < 20; ++report) {
        pass(10);
        ask(8, "REPORT playing");
    }
    // The word "day" tells the whole day's limit from a category's own budget, which ends with a
    // plain 4.
    EXPECT_EQ(ask(8, "REPORT playing"), "END 4 day");
    EXPECT_EQ(ask(8, "PLAY 5 " + hex("c.txt")), "NO 4 day");
    EXPECT_EQ(ask(8, "PLAY 16 " + hex("育儿.htm")), "OK -1") << "the parenting topics";
    unlock(parent);
    // LEFT takes an account and a category. Category 5 was never played, yet the day's limit
    // leaves it nothing.
    EXPECT_EQ(core.handle(0, parent, "LEFT 8 5"), "OK 0");
    EXPECT_EQ(core.handle(0, parent, "LEFT 9 5"), "OK 600") << "another child's day";
}

// More time for the window's end or the whole day counts from now, for one account only.
TEST_F(GuardCoreTest, MoreTimeForTheWindowOrTheDayCountsFromNow) {
    guard::Session parent;
    unlock(parent);
    ASSERT_EQ(core.handle(0, parent, "SET end " + hex("8:30:0")), "OK");
    ASSERT_EQ(ask(5, "PLAY 1 " + hex("a.txt")), "NO 1"); // half an hour past the end
    // In GRANT a 0 in the category's place stands for the window's end and -1 for the whole day.
    EXPECT_EQ(core.handle(0, parent, "GRANT 0 15 5"), "OK");
    EXPECT_EQ(ask(5, "PLAY 1 " + hex("a.txt")), "OK 901") << "to 9:15:00, its second included";
    EXPECT_EQ(ask(6, "PLAY 1 " + hex("a.txt")), "NO 1") << "another child's window";

    ASSERT_EQ(core.handle(0, parent, "SET end " + hex("24:0:0")), "OK");
    ASSERT_EQ(core.handle(0, parent, "SET daylimit " + hex("1")), "OK");
    ASSERT_EQ(ask(6, "PLAY 2 " + hex("b.txt")), "OK 60");
    pass(120);
    ASSERT_EQ(ask(6, "REPORT playing"), "END 4 day");
    EXPECT_EQ(core.handle(0, parent, "GRANT -1 10 6"), "OK");
    // Ten full minutes from now. Merely adding them to the limit would give 540: 60 and 600 less
    // the 120 seconds already gone.
    EXPECT_EQ(ask(6, "REPORT playing"), "OK 600");
    // Below -1, above 15, no minutes at all, and an account that is no number.
    for (const char* bad : {"GRANT -2 10 6", "GRANT 16 10 6", "GRANT 0 0 6", "GRANT 0 10 x"})
        EXPECT_EQ(core.handle(0, parent, bad), "NO bad") << bad;
}

TEST_F(GuardCoreTest, ANameKeepsTheCategoryTheGuardFirstSawItIn) {
    guard::Session parent;
    unlock(parent);
    ASSERT_EQ(core.handle(0, parent, "SET budget.2 " + hex("1")), "OK");
    const std::string song = hex("小星星.mp3");
    ASSERT_EQ(ask(3, "PLAY 2 " + song), "OK 60");
    pass(70);
    // The 70 seconds overrun category 2's single minute, so whatever counts towards it is refused
    // from here on.
    ask(3, "REPORT playing");
    // The child moved the song into another category's list: it is still category 2's.
    EXPECT_EQ(ask(3, "PLAY 7 " + song), "NO 4");
    ASSERT_EQ(core.handle(0, parent, "SET open " + hex("1111110111111111")), "OK");
    EXPECT_EQ(ask(3, "PLAY 2 " + hex("新.mp3")), "NO 4");
    // Category 2 is open and the seventh digit closed 7, so reason 3 can come just from the
    // category asked for.
    EXPECT_EQ(ask(3, "PLAY 7 " + hex("新.mp3")), "NO 3") << "a closed category all the same";
}

TEST_F(GuardCoreTest, TheParentsSeeEveryAccountsRowsPageByPageInsideTheirSession) {
    for (std::uint32_t account : {1001u, 1002u})
        for (int played = 0; played < 3; ++played) {
            // Six plays of five seconds each: rows 1 to 3 belong to 1001 and rows 4 to 6 to 1002.
            ask(account, "PLAY 1 " + hex("第" + std::to_string(played) + "集"));
            pass(5);
            ask(account, "REPORT playing");
        }
    guard::Session parent;
    parent.greeted = true;
    // The account asking is one of those with plays, yet even its own remaining time is refused
    // while the session is locked.
    for (const char* look : {"ACCOUNTS", "DAYS all 14", "ROWS all 0 10", "NOTES 5", "LEFT 1001 1"})
        EXPECT_EQ(core.handle(1001, parent, look), "NO locked") << look;
    unlock(parent);
    EXPECT_EQ(core.handle(0, parent, "ACCOUNTS"), "OK 1001 1002");
    // Newest first, a page at a time: the page's last id asks for the next.
    const auto rows = [&](const std::string& request) {
        const std::string reply = core.handle(0, parent, request);
        EXPECT_TRUE(reply.starts_with("OK ")) << request;
        return parental::from_guard_hex(reply.substr(3)).value_or("?");
    };
    // Starting id 0 means from the newest, so this page of four holds rows 6, 5, 4 and 3.
    const std::string first_page = rows("ROWS all 0 4");
    EXPECT_EQ(std::count(first_page.begin(), first_page.end(), '\n'), 4);
    EXPECT_TRUE(first_page.starts_with("6 1002 ")) << first_page;
    EXPECT_NE(first_page.find(" 5 1 0 " + hex("第2集")), std::string::npos) << first_page;
    // Rows with an id below 3. Four are asked for and two are left, the second play having begun
    // five seconds after the first.
    EXPECT_EQ(rows("ROWS all 3 4"), "2 1001 " + std::to_string(monday_nine + 5) + " 5 1 0 " +
                                        hex("第1集") + "\n1 1001 " + std::to_string(monday_nine) +
                                        " 5 1 0 " + hex("第0集") + "\n");
    // Seven fields make six spaces in each of the four rows; names add none because they stay in
    // hex.
    EXPECT_EQ(std::count(first_page.begin(), first_page.end(), ' '), 4 * 6);
    // Account 1002 has rows 4, 5 and 6, so none lies below 4, and an empty page is still an OK.
    EXPECT_EQ(rows("ROWS 1002 4 10"), "") << "nothing before the first of 1002";
    for (const char* bad :
         {"DAYS all 0", "DAYS me 7", "ROWS all 0 101", "ROWS -1 0 5", "LEFT all 1"})
        EXPECT_EQ(core.handle(0, parent, bad), "NO bad") << bad;
}

} // namespace
