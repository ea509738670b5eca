// One table of lock cases, run against both homes of the lock: the core in the program's own
// process over its folder, and the real guard program over its socket with real account ids.
// The same rows give the same answers.
#include "lock/lock_words.h"
#include "runtime/text.h"
#include "support/lock_homes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

using testsupport::LockHome;

// Monday 14 December 2026, 9:00 local time, eight hours ahead of UTC.
constexpr std::int64_t monday_nine_local = 1'797'238'800;
constexpr std::uint32_t child = 61001;
constexpr std::uint32_t sister = 61002;
constexpr std::uint32_t parent = 61009;

std::string hex(std::string_view utf8) {
    return lock::words_hex(rt::utf8_to_gbk(utf8));
}

std::string play(std::string_view category, std::string_view name) {
    return "PLAY " + std::string(category) + " " + hex(name);
}

// The parent's own password, then these settings ("word=value" each), in one session.
void save(LockHome& home, std::initializer_list<std::pair<const char*, const char*>> settings) {
    const int session = home.connect(parent);
    const std::string shown = home.ask(session, "SETTINGS");
    const bool default_holds =
        lock::from_words_hex(shown.substr(3)).value_or("").find("\npassword=\n") !=
        std::string::npos;
    ASSERT_EQ(home.ask(session, "UNLOCK " + hex(default_holds ? "907184" : "246810")), "OK");
    if (default_holds) {
        ASSERT_EQ(home.ask(session, "PASSWORD " + hex("246810")), "OK");
    }
    std::string lines;
    for (const auto& [word, value] : settings)
        lines += std::string(word) + "=" + value + "\n";
    ASSERT_EQ(home.ask(session, "SAVE " + lock::words_hex(lines)), "OK") << lines;
    home.disconnect(session);
}

// Reports every ten seconds for `seconds` of play; the last reply.
std::string play_on(LockHome& home, int connection, int seconds,
                    const std::string& state = "playing") {
    std::string reply;
    for (int passed = 0; passed < seconds; passed += 10) {
        home.pass(10);
        reply = home.ask(connection, "REPORT " + state);
    }
    return reply;
}

// Seconds the account played today of a category, as the lock counts them.
std::string today_of(LockHome& home, std::uint32_t account, int category) {
    const int connection = home.connect(account);
    const std::string reply = home.ask(connection, "TODAY");
    home.disconnect(connection);
    // "OK <day start> <17 figures>"
    std::string figures = reply.substr(reply.find(' ', 3) + 1);
    for (int skipped = 0; skipped < category; ++skipped)
        figures = figures.substr(figures.find(',') + 1);
    return figures.substr(0, figures.find(','));
}

struct LockCase {
    const char* name;
    std::function<void(LockHome&)> run;
};

const LockCase cases[] = {
    {"TheWindowRefusesOutsideItAndOffersMoreTimeOnlyAfterItsEnd",
     [](LockHome& home) {
         save(home, {{"end.hour", "8"}, {"end.minute", "59"}, {"end.second", "59"}});
         const int c = home.connect(child);
         EXPECT_EQ(home.ask(c, play("1", "小熊.txt")), "NO window more");
         save(home,
              {{"start.hour", "10"}, {"end.hour", "24"}, {"end.minute", "0"}, {"end.second", "0"}});
         EXPECT_EQ(home.ask(c, play("1", "小熊.txt")), "NO window") << "before the start";
         save(home, {{"start.hour", "9"}});
         EXPECT_EQ(home.ask(c, play("1", "小熊.txt")), "OK 54000 1")
             << "9:00:00 itself, to midnight";
     }},
    {"AWeekdayLeftUntickedRefusesAllDay",
     [](LockHome& home) {
         save(home, {{"weekday.1", "0"}});
         const int c = home.connect(child);
         EXPECT_EQ(home.ask(c, play("1", "小熊.txt")), "NO weekday");
         home.pass(15 * 3600); // Tuesday
         EXPECT_EQ(home.ask(c, play("1", "小熊.txt")), "OK -1 1");
     }},
    {"AClosedCategoryRefusesAndANameKeepsItsFirstCategory",
     [](LockHome& home) {
         const int c = home.connect(child);
         ASSERT_EQ(home.ask(c, play("2", "守株待兔.txt")), "OK -1 2");
         save(home, {{"open.2", "0"}});
         EXPECT_EQ(home.ask(c, play("2", "守株待兔.txt")), "NO closed");
         EXPECT_EQ(home.ask(c, play("7", "守株待兔.txt")), "NO closed")
             << "a list of another category in the child's folder";
         EXPECT_EQ(home.ask(c, play("7", "静夜思.txt")), "OK -1 7");
         EXPECT_EQ(home.ask(c, play("1", "静夜思.txt")), "OK -1 7") << "counted as it first was";
     }},
    {"ABudgetEndsItsCategoryAndAGrantCountsFromNow",
     [](LockHome& home) {
         save(home, {{"budget.15", "1"}, {"budget.1", "10"}});
         const int c = home.connect(child);
         EXPECT_EQ(home.ask(c, play("15", "熊猫.mp4")), "OK 60 15");
         EXPECT_EQ(play_on(home, c, 60), "END budget 300") << "five minutes' grace";
         EXPECT_EQ(home.ask(c, play("15", "熊猫.mp4")), "NO budget 15 more");
         EXPECT_EQ(home.ask(c, play("1", "小熊.txt")), "OK 600 1") << "another category";
         const int s = home.connect(parent);
         ASSERT_EQ(home.ask(s, "UNLOCK " + hex("246810")), "OK");
         EXPECT_EQ(home.ask(s, "GRANT 15 15 " + std::to_string(child)), "OK");
         EXPECT_EQ(home.ask(s, "LEFT " + std::to_string(child) + " 15"), "OK 900");
         EXPECT_EQ(home.ask(s, "LEFT " + std::to_string(sister) + " 15"), "OK 60");
         EXPECT_EQ(home.ask(c, play("15", "熊猫.mp4")), "OK 900 15");
     }},
    {"TheDaysLimitSpansCategoriesButNotTheParentingTopics",
     [](LockHome& home) {
         save(home, {{"daylimit", "3"}});
         const int c = home.connect(child);
         ASSERT_EQ(home.ask(c, play("1", "小熊.txt")), "OK 180 1");
         play_on(home, c, 120);
         ASSERT_EQ(home.ask(c, play("4", "拍手歌.mp3")), "OK 60 4");
         EXPECT_EQ(play_on(home, c, 60), "END day 300");
         EXPECT_EQ(home.ask(c, play("5", "abc.mp3")), "NO day more");
         EXPECT_EQ(home.ask(c, play("16", "辅食.htm")), "OK -1 16");
         EXPECT_EQ(today_of(home, child, 16), "0");
     }},
    {"AMidnightBetweenTwoReportsSplitsTheEntry",
     [](LockHome& home) {
         save(home, {{"budget.3", "20"}});
         home.pass(15 * 3600 - 15); // 23:59:45
         const int c = home.connect(child);
         ASSERT_EQ(home.ask(c, play("3", "夜.mp4")), "OK 1200 3");
         home.pass(30); // one report before midnight, the next 15 s after it
         EXPECT_EQ(home.ask(c, "REPORT playing"), "OK 1185") << "Tuesday's budget less 15 s";
         EXPECT_EQ(today_of(home, child, 3), "15");
         const int s = home.connect(parent);
         ASSERT_EQ(home.ask(s, "UNLOCK " + hex("246810")), "OK");
         const std::string days = home.ask(s, "DAYS " + std::to_string(child) + " 2");
         EXPECT_EQ(days,
                   "OK 0,0,0,15,0,0,0,0,0,0,0,0,0,0,0,0,0 0,0,0,15,0,0,0,0,0,0,0,0,0,0,0,0,0");
     }},
    {"PausedMediaCountsNothingButSilenceCountsAsPlay",
     [](LockHome& home) {
         const int c = home.connect(child);
         ASSERT_EQ(home.ask(c, play("4", "歌.mp3")), "OK -1 4");
         play_on(home, c, 60);
         play_on(home, c, 600, "paused");
         home.ask(c, "REPORT playing");
         home.pass(300); // the program stopped reporting (a stopped process)
         EXPECT_EQ(today_of(home, child, 4), "370") << "60 s, 10 s before the pause, 300 s";
         EXPECT_EQ(home.ask(c, "REPORT playing"), "OK -1") << "silence ended the entry";
         home.pass(60);
         home.disconnect(c); // the connection's close ends it
         home.pass(60);
         EXPECT_EQ(today_of(home, child, 4), "430");
     }},
    {"ASecondConnectionNeitherEndsPausesNorReplacesTheEntry",
     [](LockHome& home) {
         save(home, {{"budget.4", "10"}});
         const int player = home.connect(child);
         ASSERT_EQ(home.ask(player, play("4", "歌.mp3")), "OK 600 4");
         const int other = home.connect(child);
         EXPECT_EQ(home.ask(other, "STOP"), "OK");
         EXPECT_EQ(home.ask(other, "REPORT paused"), "NO none");
         EXPECT_EQ(home.ask(other, play("16", "辅食.htm")), "OK -1 16");
         home.pass(120);
         EXPECT_EQ(home.ask(player, "REPORT playing"), "OK 480");
         EXPECT_EQ(today_of(home, child, 4), "120");
     }},
    {"ASleepingComputerCountsNoPlay",
     [](LockHome& home) {
         save(home, {{"budget.1", "10"}});
         const int c = home.connect(child);
         ASSERT_EQ(home.ask(c, play("1", "小熊.txt")), "OK 600 1");
         home.pass(60);
         home.sleep(3600); // the lid closed
         home.pass(60);
         EXPECT_EQ(home.ask(c, "REPORT playing"), "OK 480");
     }},
    {"AMovedClockLoosensNothing",
     [](LockHome& home) {
         save(home, {{"weekday.1", "0"}});
         const int c = home.connect(child);
         ASSERT_EQ(home.ask(c, play("1", "小熊.txt")), "NO weekday");
         home.move_childs_clock(24 * 3600);
         EXPECT_EQ(home.ask(c, play("1", "小熊.txt")), "NO weekday") << "a Tuesday of the child's";
         home.restart(); // a start in the same boot believes it no more
         const int after = home.connect(child);
         EXPECT_EQ(home.ask(after, play("1", "小熊.txt")), "NO weekday");
         home.move_childs_clock(24 * 3600); // and the next start, further on
         home.restart();
         EXPECT_EQ(home.ask(home.connect(child), play("1", "小熊.txt")), "NO weekday");
     }},
    {"ARecordThatCannotBeWrittenRefusesTheLimitedCategories",
     [](LockHome& home) {
         save(home, {{"budget.1", "10"}});
         const int c = home.connect(child);
         ASSERT_EQ(home.ask(c, play("4", "歌.mp3")), "OK -1 4"); // the record is there
         sqlite3* holder = nullptr;
         ASSERT_EQ(sqlite3_open(home.record_path().c_str(), &holder), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
         EXPECT_EQ(home.ask(c, play("1", "小熊.txt")), "NO record");
         EXPECT_EQ(home.ask(c, "RECORD"), "OK unavailable") << "a write that failed";
         EXPECT_EQ(home.ask(c, play("4", "拍手歌.mp3")), "OK -1 4") << "a category without limits";
         sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
         sqlite3_close(holder);
     }},
    {"EachAccountKeepsItsOwnMinutesAndNames",
     [](LockHome& home) {
         save(home, {{"budget.4", "1"}});
         const int other = home.connect(sister);
         ASSERT_EQ(home.ask(other, play("16", "小星星.mp3")), "OK -1 16");
         const int c = home.connect(child);
         EXPECT_EQ(home.ask(c, play("4", "小星星.mp3")), "OK 60 4") << "the sister's claim decided";
         play_on(home, c, 60);
         EXPECT_EQ(home.ask(c, play("4", "拍手歌.mp3")), "NO budget 4 more");
         EXPECT_EQ(home.ask(other, play("4", "拍手歌.mp3")), "OK 60 4");
     }},
    {"WhatHasNoEndStopsAfterTheGraceAndMediaPlaysOutItsLength",
     [](LockHome& home) {
         save(home, {{"budget.10", "1"}, {"budget.4", "1"}, {"grace", "2"}});
         const int game = home.connect(child);
         ASSERT_EQ(home.ask(game, play("10", "拼图.swf")), "OK 60 10");
         EXPECT_EQ(play_on(home, game, 60), "END budget 120") << "let finish: the grace";
         EXPECT_EQ(play_on(home, game, 110), "END budget 10");
         EXPECT_EQ(play_on(home, game, 10), "STOP budget");
         const int song = home.connect(sister);
         ASSERT_EQ(home.ask(song, play("4", "歌.mp3")), "OK 60 4");
         home.pass(50);
         EXPECT_EQ(home.ask(song, "REPORT playing 30"), "OK 10");
         home.pass(10);
         EXPECT_EQ(home.ask(song, "REPORT playing 20"), "END budget 22")
             << "what it has left, and a report's time for its own end";
         home.pass(10);
         EXPECT_EQ(home.ask(song, "REPORT playing 999"), "END budget 12") << "seeking back";
         home.pass(12);
         EXPECT_EQ(home.ask(song, "REPORT playing 999"), "STOP budget");
         save(home, {{"stop", "1"}, {"grace", "0"}});
         EXPECT_EQ(home.ask(game, "REPORT playing"), "STOP budget");
     }},
    {"TheWarningComesBeforeTheEnd",
     [](LockHome& home) {
         save(home, {{"budget.1", "10"}, {"warning", "2"}});
         const int c = home.connect(child);
         ASSERT_EQ(home.ask(c, play("1", "小熊.txt")), "OK 600 1");
         EXPECT_EQ(play_on(home, c, 470), "OK 130");
         EXPECT_EQ(play_on(home, c, 10), "WARN 120");
     }},
    {"NewEntriesPastTheirRateAreRefusedAndNotRecorded",
     [](LockHome& home) {
         const int c = home.connect(child);
         for (int at_once = 0; at_once < 10; ++at_once)
             ASSERT_EQ(home.ask(c, play("1", "第" + std::to_string(at_once) + "集")), "OK -1 1");
         EXPECT_EQ(home.ask(c, play("1", "第11集")), "NO rate");
         EXPECT_EQ(home.ask(home.connect(sister), play("1", "第11集")), "OK -1 1")
             << "another child";
         home.pass(1);
         EXPECT_EQ(home.ask(c, play("1", "第11集")), "OK -1 1");
         EXPECT_EQ(home.ask(c, play("1", std::string(250, 'a') + "123456")), "NO bad");
         const int s = home.connect(parent);
         ASSERT_EQ(home.ask(s, "UNLOCK " + hex("907184")), "OK");
         const std::string rows = home.ask(s, "ROWS " + std::to_string(child) + " 0 100");
         const std::string text = lock::from_words_hex(rows.substr(3)).value_or("?");
         EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11) << text;
         EXPECT_NE(home.ask(s, "NOTES 10").find(",3,1," + std::to_string(child)),
                   std::string::npos);
     }},
    {"WrongPasswordsWaitLongerUpToFifteenMinutesAcrossRestarts",
     [](LockHome& home) {
         const int c = home.connect(child);
         for (int attempt = 0; attempt < 5; ++attempt)
             ASSERT_EQ(home.ask(c, "UNLOCK " + hex("000000")), "NO wrong");
         const char* const waits[] = {"WAIT 30",  "WAIT 60",  "WAIT 120", "WAIT 240",
                                      "WAIT 480", "WAIT 900", "WAIT 900"};
         for (const char* wait : waits) {
             EXPECT_EQ(home.ask(c, "UNLOCK " + hex("907184")), wait);
             home.pass(std::atoi(wait + 5));
             EXPECT_EQ(home.ask(c, "UNLOCK " + hex("111111")), "NO wrong");
         }
         home.restart();
         const int after = home.connect(child);
         EXPECT_EQ(home.ask(after, "UNLOCK " + hex("907184")), "WAIT 900");
         home.pass(900);
         EXPECT_EQ(home.ask(after, "UNLOCK " + hex("907184")), "OK");
     }},
    {"NothingChangesWithoutTheParentsSession",
     [](LockHome& home) {
         const int c = home.connect(child);
         for (const std::string& change :
              {"SAVE " + lock::words_hex("open.1=0\n"), "PASSWORD " + hex("1"),
               "GRANT 1 30 " + std::to_string(child), std::string("ROWS all 0 5"),
               std::string("RESET-PASSWORD"), "IMPORT 0 " + hex("[开放目录]\r\n1=假\r\n")})
             EXPECT_TRUE(home.ask(c, change).starts_with("NO ")) << change;
         ASSERT_EQ(home.ask(c, "UNLOCK " + hex("907184")), "OK");
         EXPECT_EQ(home.ask(c, "SAVE " + lock::words_hex("open.1=0\n")), "NO default")
             << "a restriction behind the printed password";
         EXPECT_EQ(home.ask(c, "SAVE " + lock::words_hex("start.hour=20\nend.hour=8\n")),
                   "NO default");
         ASSERT_EQ(home.ask(c, "PASSWORD " + hex("246810")), "OK");
         EXPECT_EQ(home.ask(c, "SAVE " + lock::words_hex("start.hour=20\nend.hour=8\n")),
                   "NO order");
         EXPECT_EQ(home.ask(c, "SAVE " + lock::words_hex("open.17=0\n")), "NO bad open.17");
         home.pass(601);
         EXPECT_EQ(home.ask(c, "SAVE " + lock::words_hex("warning=3\n")), "NO locked");
     }},
};

class LockTableTest : public ::testing::TestWithParam<std::tuple<const char*, size_t>> {};

TEST_P(LockTableTest, Answers) {
    const auto [home_name, index] = GetParam();
    testsupport::TestClocks clocks;
    clocks.utc_seconds = monday_nine_local - clocks.zone_offset_seconds;
    std::unique_ptr<LockHome> home = std::string(home_name) == "guard"
                                         ? testsupport::make_guard_home(clocks)
                                         : testsupport::make_program_home(clocks);
    if (!home)
        GTEST_SKIP() << "the guard runs as a user of its own only where the test is root";
    cases[index].run(*home);
}

INSTANTIATE_TEST_SUITE_P(BothHomes, LockTableTest,
                         ::testing::Combine(::testing::Values("program", "guard"),
                                            ::testing::Range<size_t>(0, std::size(cases))),
                         [](const ::testing::TestParamInfo<LockTableTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    cases[std::get<1>(info.param)].name;
                         });

} // namespace
