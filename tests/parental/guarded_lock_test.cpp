// The program with a guard installed: the guard's settings, record and clock decide, whatever
// the child's account does to the program's folder or its clock; a guard that stops answering
// leaves nothing but the opening animation.
#include "app/program.h"
#include "catalog/catalog_state.h"
#include "lock/lock_words.h"
#include "parental/lock_link.h"
#include "parental/play_meter.h"
#include "parental/settings_file.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "runtime/local_socket.h"
#include "runtime/text.h"
#include "support/lock_for_tests.h"
#include "support/main_window_fixture.h"
#include "support/play_from_list.h"
#include "support/stop_child.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <grp.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The weekday check box of a weekday (0 = Sunday).
const char* const weekday_boxes[7] = {"选择框24", "选择框18", "选择框19", "选择框20",
                                      "选择框21", "选择框22", "选择框23"};

int real_weekday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_wday;
}

class GuardedLockTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        app::create_program_state();
        app::bind_main_window_handlers(window);
        fs::create_directory(guard_dir.path() / "state", guard_dir.path());
        fs::permissions(guard_dir.path() / "state", fs::perms::owner_all);
        testsupport::write_bytes(guard_dir.path() / "installed", "");
        parental::testing::set_guard_paths((guard_dir.path() / "installed").string(), socket());
        start_guard();
        program_dir.write("ks.swf", std::string(400, 'k'));
        program_dir.write("cy.txt", "");
        control("编辑框7").set_text("246810");
        testsupport::save_panel_to_lock();
    }
    void TearDown() override {
        stop_guard();
        parental::testing::set_guard_paths(std::nullopt, std::nullopt);
        rt::testing::set_local_clock(std::nullopt);
        MainWindowFixture::TearDown();
    }

    std::string socket() const { return (guard_dir.path() / "guard.sock").string(); }
    void start_guard() {
        guard = fork();
        if (guard == 0) {
            execl(LANMEI_GUARD_PROGRAM, "lanmei-guard", "--state",
                  (guard_dir.path() / "state").c_str(), "--socket", socket().c_str(),
                  static_cast<char*>(nullptr));
            _exit(101);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(socket()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(socket()));
    }
    void stop_guard() {
        if (guard > 0)
            testsupport::end_child(guard, SIGKILL, std::chrono::seconds(5));
        guard = -1;
        fs::remove(socket());
    }
    void tick() { rt::testing::fire_timer(find<rt::Timer>("时钟4")); }
    void play_from(const char* list_path, const char* name) {
        testsupport::play_from_list(window(), program_dir, list_path, name);
    }
    // The program starts afresh on what is left of its folder.
    void restart_program() {
        app::create_program_state();
        parental::testing::set_guard_paths((guard_dir.path() / "installed").string(), socket());
        parental::load_parental_settings();
    }

    testsupport::TempDir guard_dir;
    pid_t guard = -1;
};

// The settings the panel saves are the guard's: deleting the program's settings file and its
// record, a settings file that opens everything, and a faked date loosen nothing, not even before
// the program's first tick; the program never plays what the guard refused.
TEST_F(GuardedLockTest, TheProgramsFolderAndClockLoosenNothing) {
    find<rt::CheckBox>("选择框2").set_checked(false);                     // 成语故事 closed
    find<rt::CheckBox>(weekday_boxes[real_weekday()]).set_checked(false); // today closed
    testsupport::save_panel_to_lock();
    for (const char* file : {"peizi.ini", "播放记录.db", "播放记录.db-wal", "播放记录.db-shm"})
        fs::remove(program_dir.path() / file);
    program_dir.write("peizi.ini", rt::utf8_to_gbk("[开放目录]\r\n2=真\r\n"));
    restart_program();
    play_from("\\data\\成语故事.ini", "守株待兔.txt");
    EXPECT_EQ(message_texts(), std::vector<std::string>{"该栏目被家长关闭!"})
        << "before the first tick";
    messages.clear();
    tick();
    // Without a settings file every box would read cleared: these are the guard's.
    EXPECT_TRUE(find<rt::CheckBox>("选择框1").checked()) << "the panel shows the guard's";
    EXPECT_FALSE(find<rt::CheckBox>("选择框2").checked());

    // A date the program believes, one day on, whose weekday the parent left ticked.
    const std::time_t tomorrow = std::time(nullptr) + 86400;
    std::tm local{};
    localtime_r(&tomorrow, &local);
    rt::testing::set_local_clock(
        rt::LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 12, 0, 0, 0});
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    EXPECT_EQ(message_texts(), std::vector<std::string>{"小朋友，今天我们玩的时间到了哟！"});
    EXPECT_EQ(find<rt::FlashPlayer>("Flash播放器1").movie(), rt::program_directory() + "\\ks.swf");
    EXPECT_FALSE(control("分组框4").visible()) << "the story played after the guard's refusal";
    EXPECT_EQ(parental::metered_category(), std::nullopt);
}

// A guard that stops answering ends what plays at once, and nothing but the opening animation
// plays until it is back.
TEST_F(GuardedLockTest, AGuardThatStopsAnsweringEndsPlay) {
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    ASSERT_TRUE(messages.empty());
    ASSERT_TRUE(control("分组框4").visible());
    stop_guard();
    tick();
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，现在还不能玩，请爸爸妈妈来看看吧！"});
    EXPECT_FALSE(control("分组框4").visible());
    EXPECT_EQ(find<rt::FlashPlayer>("Flash播放器1").movie(), rt::program_directory() + "\\ks.swf");
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，现在还不能玩，请爸爸妈妈来看看吧！"});
    EXPECT_FALSE(control("分组框4").visible());
    start_guard();
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(control("分组框4").visible());
}

// The catalogs sit in the child's folder: a name moved into an open category's list, with the
// record deleted, still counts for the category the guard first saw it in.
TEST_F(GuardedLockTest, ANameMovedIntoAnotherCatalogKeepsItsCategory) {
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    ASSERT_TRUE(messages.empty()) << testing::PrintToString(message_texts());
    click("按钮3");
    control("编辑框10").set_text("246810");
    click("按钮7");
    find<rt::CheckBox>("选择框1").set_checked(false); // 儿童故事 closed
    click("按钮5");
    ASSERT_FALSE(control("分组框6").visible()) << testing::PrintToString(message_texts());
    for (const char* file : {"播放记录.db", "播放记录.db-wal", "播放记录.db-shm"})
        fs::remove(program_dir.path() / file);
    restart_program();
    play_from("\\data\\童话故事.ini", "小熊.txt");
    EXPECT_EQ(message_texts(), std::vector<std::string>{"该栏目被家长关闭!"});
}

// The parent's password and the settings go through the guard: a save lands there.
TEST_F(GuardedLockTest, ThePanelWorksThroughTheGuard) {
    click("按钮3");
    control("编辑框10").set_text("246810");
    click("按钮7");
    ASSERT_TRUE(control("分组框6").visible()) << testing::PrintToString(message_texts());
    find<rt::CheckBox>("选择框3").set_checked(false);
    click("按钮5");
    EXPECT_FALSE(control("分组框6").visible()) << testing::PrintToString(message_texts());
    fs::remove(program_dir.path() / "peizi.ini");
    restart_program();
    tick();
    EXPECT_TRUE(find<rt::CheckBox>("选择框1").checked()) << "the panel shows the guard's";
    EXPECT_FALSE(find<rt::CheckBox>("选择框3").checked());
    play_from("\\data\\童话故事.ini", "白雪.txt");
    EXPECT_EQ(message_texts(), std::vector<std::string>{"该栏目被家长关闭!"});
}

// Another child's account plays through the guard: a process of that user, as another desktop
// login would be. Only root can take another user's id; false when it could not.
bool play_as_another_child(uid_t account, const std::string& socket, const std::string& name) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(account, account, account) != 0 ||
            setresuid(account, account, account) != 0)
            _exit(2);
        rt::LocalLineClient guard(socket);
        const bool played =
            guard.ask("LANMEI-GUARD 2", 5000) == std::optional<std::string>("OK 2") &&
            guard.ask("PLAY 1 " + lock::words_hex(rt::utf8_to_gbk(name)), 5000)
                .value_or("")
                .starts_with("OK");
        _exit(played ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The parents' page reads the guard's record: each account's days apart or all together, more
// time for the chosen one, and the export of one or all.
TEST_F(GuardedLockTest, TheParentsPageShowsEveryAccountFromTheGuard) {
    control("编辑框21").set_text("10"); // 10 minutes a day of the first category
    testsupport::save_panel_to_lock();
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    ASSERT_TRUE(messages.empty()) << testing::PrintToString(message_texts());
    constexpr uid_t other_child = 61001;
    fs::permissions(guard_dir.path(),
                    fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    const bool two_children =
        geteuid() == 0 && play_as_another_child(other_child, socket(), "小兔.txt");
    // A faked clock in the program changes nothing the page shows.
    rt::testing::set_local_clock(rt::LocalDateTime{2031, 1, 1, 12, 0, 0, 3});

    click("按钮3");
    control("编辑框10").set_text("246810");
    click("按钮7");
    ASSERT_TRUE(control("分组框6").visible()) << testing::PrintToString(message_texts());
    click("按钮9");
    ASSERT_TRUE(control("分组框8").visible());
    auto chooser = find<rt::ComboBox>("组合框5");
    ASSERT_TRUE(control("组合框5").visible());
    ASSERT_EQ(chooser.item_count(), two_children ? 3 : 2);
    EXPECT_EQ(chooser.item(0), rt::utf8_to_gbk("全部账户"));
    EXPECT_EQ(chooser.selected(), 1) << "the account the program runs as";
    auto latest = find<rt::ListView>("超级列表框2");
    ASSERT_EQ(latest.row_count(), 1);
    EXPECT_EQ(latest.cell(0, 3), rt::utf8_to_gbk("小熊.txt"));

    // More time for the chosen account: its line grows by a quarter of an hour.
    const std::string before = control("标签15").text();
    click("按钮10");
    const auto minutes_in = [](const std::string& gbk) {
        return std::atoi(rt::gbk_to_utf8(gbk).c_str() + std::string("还可以玩 ").size());
    };
    EXPECT_EQ(minutes_in(control("标签15").text()), minutes_in(before) + 15)
        << rt::gbk_to_utf8(before) << " -> " << rt::gbk_to_utf8(control("标签15").text());

    // Every account together: whose each row is, no more time for "all", and the export.
    rt::testing::choose_item(chooser, 0);
    EXPECT_FALSE(control("按钮10").enabled());
    ASSERT_EQ(latest.row_count(), two_children ? 2 : 1);
    EXPECT_NE(rt::gbk_to_utf8(latest.cell(0, 4)).find(" · "), std::string::npos);
    click("按钮12");
    const std::string csv = testsupport::read_bytes(program_dir.path() / "播放记录.csv");
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF账户,开始时间,")) << csv;
    EXPECT_NE(csv.find("小熊.txt"), std::string::npos) << csv;
    if (two_children) {
        EXPECT_NE(csv.find("账户61001,"), std::string::npos) << csv;
        EXPECT_NE(csv.find("小兔.txt"), std::string::npos) << csv;
        // One account's export holds that account's rows only.
        rt::testing::choose_item(chooser, 2);
        click("按钮12");
        const std::string one = testsupport::read_bytes(program_dir.path() / "播放记录.csv");
        EXPECT_EQ(one.find("小熊.txt"), std::string::npos) << one;
        EXPECT_NE(one.find("小兔.txt"), std::string::npos) << one;
    }
}

// A copy of the program started where the install's marker is hidden from it (an overlay over
// /etc in a user namespace of the child's) and the guard's socket is out of its sight is
// guarded all the same: it runs in a user namespace of its own.
TEST_F(GuardedLockTest, AProgramInAUserNamespaceOfItsOwnIsGuarded) {
    const pid_t child = fork();
    if (child == 0) {
        parental::testing::set_guard_paths("/nonexistent/lanmei-guard.conf", "/nonexistent/sock");
        const bool outside = !parental::lock_is_guard();
        parental::testing::set_guard_paths("/nonexistent/lanmei-guard.conf", "/nonexistent/sock");
        if (unshare(CLONE_NEWUSER) != 0)
            _exit(77);
        _exit(outside && parental::lock_is_guard() ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no user namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "unguarded inside a namespace of its own";
}

} // namespace
