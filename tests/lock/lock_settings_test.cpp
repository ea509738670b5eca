// The lock's settings in the program's "peizi.ini": a fresh install's file and its order, what a
// file of every earlier version (and a hand-edited one) means, and the stored password.
#include "build_settings.h"
#include "default_password_hash.h"
#include "lock/guard_store.h"
#include "lock/lock_core.h"
#include "lock/lock_settings.h"
#include "lock/lock_words.h"
#include "lock/password.h"
#include "lock/program_store.h"
#include "runtime/ini_text.h"
#include "runtime/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace rt::literals;

namespace {

std::string ini_of(const lock::LockSettings& settings) {
    return rt::ini_set_in("", lock::ini_entries(settings));
}

class ProgramHomeSettingsTest : public ::testing::Test {
  protected:
    // The lock's core of a program started in the folder, its clocks standing still.
    std::unique_ptr<lock::LockCore> start() {
        lock::LockConfig config;
        config.default_password = "907184";
        config.default_password_form = build_settings::default_parental_password_hash;
        config.tally_account = 1000;
        const lock::LockClocks clocks{[] {
                                          return lock::WallReading{1'797'210'000, 8 * 3600};
                                      },
                                      [] { return std::int64_t{123'000}; },
                                      [] { return std::int64_t{100'000}; },
                                      [] { return std::string("boot-1"); }};
        auto core = std::make_unique<lock::LockCore>(
            std::make_unique<lock::ProgramStore>(folder.native(), 1000,
                                                 config.default_password_form,
                                                 [] { return std::int64_t{1'797'238'800}; }),
            lock::LockTime(clocks, false), config);
        parent = core->open_connection(1000);
        core->ask(parent, "LANMEI-GUARD 2");
        return core;
    }
    std::string file() { return folder.read("peizi.ini"); }
    std::string stored(const char* section, const char* key) {
        return rt::ini_find_in(file(), rt::utf8_to_gbk(section), rt::utf8_to_gbk(key)).value_or("");
    }

    testsupport::TempDir folder;
    lock::ConnectionId parent = 0;
};

TEST_F(ProgramHomeSettingsTest, AFirstStartLaysOutTheDefaultsInOrder) {
    auto core = start();
    core->tick(); // the first look keeps the latest time seen
    std::string expected =
        "[运行时间]\r\n开始时间-小时=0\r\n开始时间-分钟=0\r\n开始时间-秒=0\r\n"
        "结束时间-小时=24\r\n结束时间-分钟=0\r\n结束时间-秒=0\r\n"
        "周一=真\r\n周二=真\r\n周三=真\r\n周四=真\r\n周五=真\r\n周六=真\r\n周日=真\r\n"
        "[开放目录]\r\n";
    for (int n = 1; n <= 16; ++n)
        expected += std::to_string(n) + "=真\r\n";
    expected += "[密码]\r\n密码=";
    const std::string content = rt::gbk_to_utf8(file());
    ASSERT_EQ(content.substr(0, expected.size()), expected);
    const std::string hash = stored("密码", "密码");
    EXPECT_TRUE(lock::password_matches(hash, "907184"));
    EXPECT_FALSE(lock::password_matches(hash, "907185"));
    // The parent's later options, the daily budgets (none), the day's limit (none), a single
    // click to play (off), the latest time seen (UTC, the zone's offset, the boot and its clock)
    // and today's seconds follow in a section of their own.
    std::string later_options = "\r\n[语音设置]\r\n语音设置=真\r\n[家长选项]\r\n提前提醒分钟=0\r\n"
                                "到点以后=让当前内容播完\r\n停止前等待分钟=5\r\n";
    for (int n = 1; n <= 15; ++n)
        later_options += "每日分钟-" + std::to_string(n) + "=0\r\n";
    later_options += "每日总分钟=0\r\n单击播放=假\r\n最近时间=1797210000,28800,boot-1,123000\r\n"
                     "今日秒数=1797206400:0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    EXPECT_EQ(content.substr(expected.size() + hash.size()), later_options);
    EXPECT_EQ(content.find("907184"), std::string::npos) << "never in the clear";
}

TEST(SettingsFromIni, OnlyTheExactFlagTextCountsAsSet) {
    struct Case {
        std::string value;
        bool set;
    } cases[] = {{"真"_gbk, true},   {"1", false}, {"true", false},  {" 真"_gbk, false},
                 {"真 "_gbk, false}, {"", false},  {"假"_gbk, false}};
    for (const Case& c : cases) {
        const lock::LockSettings settings = lock::settings_from_ini(
            "[运行时间]\r\n周三="_gbk + c.value + "\r\n[开放目录]\r\n7="_gbk + c.value + "\r\n",
            "");
        EXPECT_EQ(settings.weekday_ticked(3), c.set) << rt::gbk_to_utf8(c.value);
        EXPECT_EQ(settings.open(7), c.set) << rt::gbk_to_utf8(c.value);
    }
}

// What an earlier version's file, a hand-edited one and none at all mean: the first version's
// keys read empty or cleared where missing, the later options their defaults; a time box's
// text stands as it is; blanks around section names and keys are no part of them.
TEST(SettingsFromIni, EveryEarlierFileLoadsAsItAlwaysDid) {
    const lock::LockSettings nothing = lock::settings_from_ini("", "");
    EXPECT_EQ(nothing.value(lock::end_hour), "");
    EXPECT_FALSE(nothing.open(1));
    EXPECT_FALSE(nothing.flag(lock::voice));
    EXPECT_EQ(nothing.value(lock::password), "") << "no file: only an empty entry opens";
    EXPECT_EQ(nothing.number(lock::grace_minutes), 5);

    std::string first_version = "[运行时间]\r\n开始时间-小时=20\r\n结束时间-小时=8\r\n"
                                "开始时间-分钟=abc\r\n[开放目录]\r\n";
    for (int n = 1; n <= 16; ++n)
        first_version += std::to_string(n) + "=真\r\n";
    first_version += "[密码]\r\n密码=\r\n[语音设置]\r\n语音设置=真\r\n";
    const lock::LockSettings old = lock::settings_from_ini(rt::utf8_to_gbk(first_version), "form");
    EXPECT_EQ(old.value(lock::start_hour), "20");
    EXPECT_EQ(old.value(lock::end_hour), "8");
    EXPECT_EQ(old.value(lock::start_minute), "abc") << "a hand edit stands as it is";
    EXPECT_TRUE(lock::start_after_end(old.window())) << "and never allows play";
    EXPECT_FALSE(old.flag(lock::stop_at_end)) << "让当前内容播完";
    EXPECT_EQ(old.number(lock::warning_minutes), 0);
    EXPECT_EQ(old.number(lock::grace_minutes), 5);
    for (int category = 1; category <= lock::budgeted_count; ++category)
        EXPECT_EQ(old.budget_minutes(category), 0) << category;
    EXPECT_EQ(old.value(lock::password), "form") << "an empty password keeps the default";

    const lock::LockSettings blanks = lock::settings_from_ini(
        "[家长选项] \r\n 每日总分钟 =30\r\n到点以后=分钟后停止\r\n每日分钟-15=9999\r\n"_gbk, "");
    EXPECT_EQ(blanks.number(lock::day_limit_minutes), 30);
    EXPECT_TRUE(blanks.flag(lock::stop_at_end));
    EXPECT_EQ(blanks.budget_minutes(15), 1440) << "no more minutes than a day holds";
}

// A save writes every key back, and a load of it gives the same settings.
TEST(SettingsFromIni, ASaveLoadsBackAsItWas) {
    lock::LockSettings settings("$argon2id$v=19$stored");
    for (const char* line :
         {"start.hour=08", "end.minute=30", "weekday.0=0", "open.16=0", "stop=1", "grace=7",
          "warning=3", "budget.15=25", "daylimit=90", "voice=0", "single_click=1"}) {
        const std::string_view text = line;
        const size_t equals = text.find('=');
        ASSERT_TRUE(
            settings.set(*lock::setting_of_word(text.substr(0, equals)), text.substr(equals + 1)))
            << line;
    }
    EXPECT_EQ(lock::settings_from_ini(ini_of(settings), "other"), settings);
}

TEST_F(ProgramHomeSettingsTest, ASaveKeepsThePasswordUnlessANewOneIsSet) {
    auto core = start();
    const std::string hash = stored("密码", "密码");
    ASSERT_EQ(core->ask(parent, "UNLOCK " + lock::words_hex("907184")), "OK");
    EXPECT_EQ(core->ask(parent, "SAVE " + lock::words_hex("voice=0\n")), "OK");
    EXPECT_EQ(stored("密码", "密码"), hash);
    EXPECT_EQ(stored("语音设置", "语音设置"), "假"_gbk);
    EXPECT_EQ(core->ask(parent, "PASSWORD " + lock::words_hex("4321")), "OK");
    EXPECT_NE(stored("密码", "密码"), hash);
    EXPECT_TRUE(lock::password_matches(stored("密码", "密码"), "4321"));
    // A password of the first versions, kept in the clear, is compared as it stands.
    core.reset();
    folder.write("peizi.ini", rt::ini_set_in(file(), {{"密码"_gbk, "密码"_gbk, "abc"}}));
    core = start();
    EXPECT_EQ(core->ask(parent, "UNLOCK " + lock::words_hex("ABC")), "NO wrong");
    EXPECT_EQ(core->ask(parent, "UNLOCK " + lock::words_hex("abc")), "OK");
}

TEST_F(ProgramHomeSettingsTest, AStartLaterThanTheEndIsRefusedComparedAsNumbers) {
    auto core = start();
    ASSERT_EQ(core->ask(parent, "UNLOCK " + lock::words_hex("907184")), "OK");
    ASSERT_EQ(core->ask(parent, "PASSWORD " + lock::words_hex("246810")), "OK");
    struct Case {
        const char* times[6];
        const char* reply;
    } cases[] = {
        {{"9", "0", "0", "10", "0", "0"}, "OK"}, // "9" < "10" as numbers
        {{"8", "0", "0", "8", "0", "0"}, "OK"},  // equal
        {{"8", "30", "0", "8", "29", "59"}, "NO order"},
        {{"8", "0", "5", "8", "0", "4"}, "NO order"},
        {{"20", "0", "0", "8", "0", "0"}, "NO order"},
        {{"", "", "", "", "", ""}, "OK"}, // empty reads as 0
        {{"0", "0", "0", "24", "0", "0"}, "OK"},
    };
    const char* const words[] = {"start.hour", "start.minute", "start.second",
                                 "end.hour",   "end.minute",   "end.second"};
    for (const Case& c : cases) {
        std::string lines;
        for (int i = 0; i < 6; ++i)
            lines += std::string(words[i]) + "=" + c.times[i] + "\n";
        const std::string before = file();
        EXPECT_EQ(core->ask(parent, "SAVE " + lock::words_hex(lines)), c.reply) << lines;
        if (std::string(c.reply) == "OK")
            EXPECT_EQ(stored("运行时间", "开始时间-小时"), c.times[0]) << lines;
        else
            EXPECT_EQ(file(), before) << lines << ": the file keeps its bytes";
    }
}

TEST(Password, StoredFormsAndComparison) {
    auto hashed = lock::hash_password("907184");
    ASSERT_TRUE(hashed);
    EXPECT_NE(*lock::hash_password("907184"), *hashed) << "salted";
    struct Case {
        std::string stored, entry;
        bool matches;
    } cases[] = {
        {*hashed, "907184", true},
        {*hashed, "", false},
        {*hashed, "907184 ", false},
        {"", "", true},
        {"", "0", false},
        {"abc", "abc", true},
        {"abc", "ABC", false},
        {"abc", " abc", false},
        {"$argon2id$broken", "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::password_matches(c.stored, c.entry), c.matches)
            << c.stored << " / " << c.entry;
}

// The guard's own file of its first version (the window as "h:m:s", the flags in rows) loads
// as it was; a line the guard cannot take never opens what it names.
TEST(GuardSettingsFile, TheFirstVersionsFileLoadsAsItWas) {
    testsupport::TempDir state;
    state.write("settings", "start=8:0:0\nend=20:30:0\nweekdays=0111110\n"
                            "open=0111111111111111\nbudget.1=10\ndaylimit=45\nwarning=3\n"
                            "stop=1\ngrace=7\npassword=$argon2id$stored\npassword_reset=1\n"
                            "open.5=maybe\n");
    lock::GuardStore store(state.native(), "default", [] { return std::int64_t{0}; });
    const lock::LockSettings settings = store.load_settings();
    EXPECT_EQ(settings.value(lock::start_hour), "8");
    EXPECT_EQ(settings.value(lock::end_minute), "30");
    EXPECT_FALSE(settings.weekday_ticked(0)) << "Sunday";
    EXPECT_TRUE(settings.weekday_ticked(1));
    EXPECT_FALSE(settings.weekday_ticked(6)) << "Saturday";
    EXPECT_FALSE(settings.open(1));
    EXPECT_FALSE(settings.open(5)) << "a damaged line closed nothing";
    EXPECT_TRUE(settings.open(16));
    EXPECT_EQ(settings.budget_minutes(1), 10);
    EXPECT_EQ(settings.number(lock::day_limit_minutes), 45);
    EXPECT_TRUE(settings.flag(lock::stop_at_end));
    EXPECT_EQ(settings.number(lock::grace_minutes), 7);
    EXPECT_EQ(settings.value(lock::password), "$argon2id$stored");
    EXPECT_TRUE(store.password_was_reset());
    // Saved again in today's words, it loads the same.
    ASSERT_TRUE(store.save_settings(settings));
    EXPECT_EQ(store.load_settings(), settings);
    EXPECT_EQ(state.read("settings").find("weekdays="), std::string::npos);
}

} // namespace
