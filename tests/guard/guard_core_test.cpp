// The guard's decisions with clocks the test sets: accounts, budgets, the window, reports that
// stop, the password's back-off and the unlocked session, the settings handed over once.
#include "guard/guard_core.h"
#include "parental/guard_words.h"
#include "runtime/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t monday_nine = 1'797'238'800; // 14 December 2026, 9:00 local

std::string hex(std::string_view bytes) {
    return parental::guard_hex(bytes);
}

class GuardCoreTest : public ::testing::Test {
  protected:
    GuardCoreTest()
        : core(state.native(), {[this] { return local; }, [this] { return boot_ms; }}, "907184") {}

    std::string ask(std::uint32_t account, const std::string& line,
                    guard::Session* session = nullptr) {
        guard::Session& used = session ? *session : sessions[account];
        used.greeted = true;
        return core.handle(account, used, line);
    }
    void pass(std::int64_t seconds) {
        local += seconds;
        boot_ms += seconds * 1000;
    }
    void unlock(guard::Session& session) {
        session.greeted = true;
        ASSERT_EQ(core.handle(0, session, "UNLOCK " + hex("907184")), "OK");
    }

    testsupport::TempDir state;
    std::int64_t local = monday_nine;
    std::int64_t boot_ms = 1'000'000;
    guard::GuardCore core;
    std::map<std::uint32_t, guard::Session> sessions;
};

TEST_F(GuardCoreTest, EachAccountKeepsItsOwnMinutes) {
    guard::Session parent;
    unlock(parent);
    ASSERT_EQ(core.handle(0, parent, "SET budget.1 " + hex("10")), "OK");
    const std::string story = "PLAY 1 " + hex("小熊.txt");
    EXPECT_EQ(ask(1001, story), "OK 600");
    for (int report = 0; report < 60; ++report) {
        pass(10);
        ask(1001, "REPORT playing");
    }
    EXPECT_EQ(ask(1001, "REPORT playing"), "END 4") << "ten minutes played";
    EXPECT_EQ(ask(1001, story), "NO 4");
    EXPECT_EQ(ask(1002, story), "OK 600") << "the other child's minutes";
    EXPECT_EQ(ask(1001, "TODAY").substr(0, 8), "OK 0,600");
    // A grant for the first child only (the session of ten minutes has ended meanwhile).
    unlock(parent);
    EXPECT_EQ(core.handle(0, parent, "GRANT 1 15 1001"), "OK");
    EXPECT_EQ(ask(1001, story), "OK 900");
}

TEST_F(GuardCoreTest, APausedEntryDoesNotCountAndStoppedReportsEndIt) {
    guard::Session parent;
    unlock(parent);
    core.handle(0, parent, "SET budget.4 " + hex("5"));
    ask(7, "PLAY 4 " + hex("歌.mp3"));
    pass(60);
    ask(7, "REPORT paused");
    pass(600);
    ask(7, "REPORT playing");
    pass(10);
    EXPECT_EQ(ask(7, "REPORT playing"), "OK 230");
    // The program stopped reporting (it ended, or was stopped): its entry ends at the last
    // report and the silence is not counted.
    pass(3600);
    core.sweep();
    EXPECT_EQ(ask(7, "RESUME"), "NO none");
    EXPECT_EQ(ask(7, "TODAY").substr(0, 17), "OK 0,0,0,0,70,0,0");
}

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
    for (const Case& c : cases) {
        ASSERT_EQ(core.handle(0, parent, std::string("SET ") + c.key + " " + hex(c.value)), "OK")
            << c.key;
        EXPECT_EQ(ask(5, c.request), c.reply) << c.key << "=" << c.value;
    }
    ASSERT_EQ(core.handle(0, parent, "SET end " + hex("8:0:0")), "OK");
    EXPECT_EQ(core.handle(0, parent, "SET start " + hex("20:0:0")), "NO bad")
        << "a start after the end";
    EXPECT_EQ(core.handle(0, parent, "SET start " + hex("25:0:0")), "NO bad");
}

TEST_F(GuardCoreTest, NothingChangesWithoutAnUnlockedSession) {
    guard::Session child;
    for (const std::string& change : {"SET open " + hex("0000000000000000"), "PASSWORD " + hex("1"),
                                      std::string("GRANT 1 30 5")})
        EXPECT_EQ(ask(5, change, &child), "NO locked") << change;
    // The session ends after ten minutes and with LOCK.
    guard::Session parent;
    unlock(parent);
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
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("907184")), "WAIT 30");
    pass(31);
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("111111")), "NO wrong");
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("907184")), "WAIT 60");
    pass(61);
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("907184")), "OK");
    EXPECT_EQ(core.handle(9, session, "PASSWORD " + hex("246810")), "OK");
    const std::string settings = core.handle(9, session, "SETTINGS");
    EXPECT_EQ(settings.find(hex("$argon2id$")), std::string::npos);
    core.handle(9, session, "LOCK");
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("907184")), "NO wrong");
    EXPECT_EQ(core.handle(9, session, "UNLOCK " + hex("246810")), "OK");

    // An administrator's reset brings the default back, and the next unlock says so.
    ASSERT_TRUE(guard::GuardCore::reset_password(state.native()));
    guard::GuardCore restarted(state.native(),
                               {[this] { return local; }, [this] { return boot_ms; }}, "907184");
    guard::Session after;
    after.greeted = true;
    EXPECT_EQ(restarted.handle(9, after, "UNLOCK " + hex("907184")), "OK reset");
}

TEST_F(GuardCoreTest, TheProgramsSettingsAreHandedOverOnceAndBadLinesAreRefused) {
    const std::string ini =
        rt::utf8_to_gbk("[运行时间]\r\n开始时间-小时=8\r\n结束时间-小时=20\r\n周一=真\r\n"
                        "[开放目录]\r\n1=假\r\n2=真\r\n[家长选项]\r\n每日分钟-2=30\r\n");
    EXPECT_EQ(ask(5, "IMPORT " + hex(ini)), "OK");
    EXPECT_EQ(ask(5, "IMPORT " + hex("[开放目录]\r\n1=真\r\n")), "NO already");
    EXPECT_EQ(ask(5, "PLAY 1 " + hex("a.txt")), "NO 3");
    EXPECT_EQ(ask(5, "PLAY 2 " + hex("a.txt")), "OK 1800");
    for (const char* bad : {"PLAY", "PLAY 17 6161", "PLAY 1 zz", "PLAY -1 6161", "REPORT now",
                            "FLY", "", "PLAY 1 616"})
        EXPECT_TRUE(ask(5, bad).starts_with("NO")) << bad;
    guard::Session fresh;
    EXPECT_EQ(core.handle(5, fresh, "LANMEI-GUARD 2"), "NO version 1");
}

} // namespace
