// The start-up sequence, the single-instance check and the version label.
#include "app/program.h"
#include "app/startup.h"
#include "build_settings.h"
#include "catalog/catalog_format.h"
#include "catalog/catalog_state.h"
#include "net/downloads.h"
#include "net/service_address.h"
#include "net/update.h"
#include "parental/play_time_state.h"
#include "playback/flv_page.h"
#include "playback/playback_state.h"
#include "runtime/clock.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/ini.h"
#include "runtime/message_box.h"
#include "runtime/pointing_notice.h"
#include "runtime/processes.h"
#include "shell/version_label.h"
#include "support/main_window_fixture.h"
#include "support/program_start_fixture.h"
#include "support/test_service.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace rt::literals;

TEST(SingleInstance, CountsTheOwnNameAndItsUpperCasedTailExactly) {
    struct Case {
        const char* running;
        bool counted;
    } cases[] = {{"kids.exe", true},  {"kids.EXE", true}, {"KIDS.EXE", false},
                 {"kids.Exe", false}, {"kids", false},    {"kids.exe ", false}};
    for (const Case& c : cases) {
        std::vector<std::string> names = {c.running};
        EXPECT_EQ(app::count_program_copies(names, "kids.exe"), c.counted ? 1 : 0) << c.running;
    }
    std::vector<std::string> two = {"lanmei", "lanMEI", "bash"};
    EXPECT_EQ(app::count_program_copies(two, "lanmei"), 2);
    std::vector<std::string> short_name = {"ab", "AB"};
    EXPECT_EQ(app::count_program_copies(short_name, "ab"), 2)
        << "names shorter than three characters";
}

TEST(VersionLabel, FirstThreeCharactersOfTheFileVersion) {
    EXPECT_EQ(shell::version_label_of("10.2.0.1"), "10.");
    EXPECT_EQ(shell::version_label_of("2.6.0.0"), "2.6");
    EXPECT_EQ(shell::version_label_of(""), "");
    EXPECT_EQ(rt::gbk_to_utf8(shell::main_window_caption("10.")), "蓝莓小屋10.版");
}

class StartupTest : public testsupport::ProgramStartFixture {
  protected:
    std::string settings() { return program_dir.read("peizi.ini"); }
};

// A desktop shows a dialog's window title: the program's message boxes, which have no title of
// their own, carry the program's name rather than the program file's.
TEST(ProgramName, DialogsAreTitledWithTheProgramsName) {
    app::name_the_application();
    EXPECT_EQ(rt::gbk_to_utf8(rt::application_display_name()), "蓝莓小屋");
    EXPECT_EQ(rt::gbk_to_utf8(rt::testing::message_box_window_title("")), "蓝莓小屋");
    EXPECT_EQ(rt::gbk_to_utf8(rt::testing::message_box_window_title("更新"_gbk)), "更新");
}

TEST_F(StartupTest, FirstRunCreatesTheRecentListAndDefaultSettingsAndStartsTheTimers) {
    // The first catalog comes from disk, even where the service has another one.
    service.put("儿童故事.ini", catalog::pack_catalog({"remote.swf"}, build_settings::catalog_key));
    program_dir.write("data/儿童故事.ini", catalog::pack_catalog({"小熊.swf"_gbk, "月亮.txt"_gbk},
                                                                 build_settings::catalog_key));
    window().load();

    EXPECT_TRUE(program_dir.exists("cy.txt"));
    EXPECT_EQ(program_dir.read("cy.txt"), "");
    ASSERT_TRUE(program_dir.exists("peizi.ini"));
    std::string ini = rt::program_directory() + "\\peizi.ini";
    EXPECT_EQ(rt::ini_read(ini, "运行时间"_gbk, "结束时间-小时"_gbk), "24");
    EXPECT_EQ(rt::ini_read(ini, "开放目录"_gbk, "16"), "真"_gbk);

    auto list = find<rt::ListView>("超级列表框1");
    ASSERT_EQ(list.row_count(), 2);
    EXPECT_EQ(rt::gbk_to_utf8(list.cell(0, 0)), "小熊");
    EXPECT_EQ(rt::gbk_to_utf8(window().caption()),
              "蓝莓小屋" + std::string(build_settings::file_version).substr(0, 3) + "版");
    EXPECT_EQ(find<rt::Timer>("时钟3").interval_ms(), 200);
    EXPECT_EQ(find<rt::Timer>("时钟4").interval_ms(), 2000);
    EXPECT_EQ(parental::play_time_state().play_allowed, 1);
    EXPECT_EQ(rt::gbk_to_utf8(catalog::catalog_state().current_list_path), "\\data\\儿童故事.ini");
    EXPECT_EQ(net::service_address().service_base_url, service.base_address());
    EXPECT_EQ(net::service_address().content_base_url, service.content_address());
    EXPECT_EQ(find<rt::HtmlView>("超文本浏览框4").address(), service.content_address() + "gy.htm");
    EXPECT_FALSE(find<rt::HtmlView>("超文本浏览框4").engine_started())
        << "the browser engine waits until its hidden panel is first shown";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(rt::gbk_to_utf8(rt::pointing_notice_text()), "家长请先设置自己的密码")
        << "a first start shows the parent where to set their own password";
    rt::hide_pointing_notice();
}

TEST_F(StartupTest, WithoutAnyServiceTheWindowStillComesUpFromDisk) {
    app::testing::set_service_host("127.0.0.1:" +
                                   std::to_string(testsupport::unused_loopback_port()));
    program_dir.write("data/儿童故事.ini",
                      catalog::pack_catalog({"小熊.swf"_gbk}, build_settings::catalog_key));
    window().load();
    EXPECT_EQ(net::service_address().service_base_url, "");
    EXPECT_EQ(find<rt::ListView>("超级列表框1").row_count(), 1);
    EXPECT_NE(rt::gbk_to_utf8(window().caption()).find("蓝莓小屋"), std::string::npos);
    EXPECT_EQ(find<rt::Timer>("时钟4").interval_ms(), 2000);
}

// Offline and without a copy in "data" (a first start), the opening animation beside the
// program plays: never a black stage.
TEST_F(StartupTest, OfflineTheOpeningAnimationBesideTheProgramPlays) {
    app::testing::set_service_host("127.0.0.1:" +
                                   std::to_string(testsupport::unused_loopback_port()));
    program_dir.write("ks.swf", std::string(400, 'k'));
    window().load();
    EXPECT_EQ(find<rt::FlashPlayer>("Flash播放器1").movie(), rt::program_directory() + "\\ks.swf");
}

// The single file run from a new folder: the program makes "data" beside it, so that what it
// downloads (here the opening animation, which plays from the service meanwhile) is kept.
TEST_F(StartupTest, AProgramInANewFolderMakesItsDataFolderAndKeepsItsDownloads) {
    service.put("ks.swf", std::string(2000, 'k'));
    ASSERT_FALSE(program_dir.exists("data"));
    const int failures_before = net::download_failures();
    window().load();
    EXPECT_TRUE(std::filesystem::is_directory(program_dir.path() / "data"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!net::download_tasks().empty() && std::chrono::steady_clock::now() < deadline)
        rt::PumpingWait().wait(20);
    EXPECT_EQ(net::download_failures(), failures_before);
    EXPECT_EQ(program_dir.read("data/ks.swf"), std::string(2000, 'k'));
}

TEST_F(StartupTest, MissingRecentListDoesNotResetExistingSettings) {
    const std::string saved =
        "[运行时间]\r\n开始时间-小时=8\r\n周一=假\r\n[密码]\r\n密码=secret\r\n"_gbk;
    program_dir.write("peizi.ini", saved);
    window().load();
    // The latest time seen joins them, in a section of its own after theirs.
    EXPECT_EQ(settings().substr(0, saved.size()), saved)
        << "the parent's settings keep their bytes";
    EXPECT_NE(settings().find("[家长选项]\r\n最近时间="_gbk, saved.size()), std::string::npos);
    EXPECT_EQ(program_dir.read("cy.txt"), "");
    EXPECT_EQ(control("编辑框1").text(), "8");
    EXPECT_FALSE(find<rt::CheckBox>("选择框18").checked());
    EXPECT_EQ(control("编辑框7").text(), "") << "the password box is emptied on load";
}

TEST_F(StartupTest, ExistingRecentListIsKept) {
    program_dir.write("cy.txt", "小熊.swf\r\n"_gbk);
    window().load();
    EXPECT_EQ(program_dir.read("cy.txt"), "小熊.swf\r\n"_gbk);
}

// Only the latest time seen (and today's tally) is written at the end, so that a clock moved
// back before the next start is not believed; nothing of the parent's settings.
TEST_F(StartupTest, ClosingTheMainWindowEndsTheProcessWithZeroAndSavesNothing) {
    const std::int64_t start_utc = 1'797'206'400; // 14 December 2026, 00:00 UTC
    rt::testing::set_wall_clock(rt::WallClock{start_utc, 8 * 3600});
    rt::testing::set_monotonic_clock(5'000'000);
    rt::testing::set_boot_id("boot-a");
    window().load();
    auto without_time_mark = [](std::string text) {
        for (const std::string& key : {"最近时间="_gbk, "今日秒数="_gbk}) {
            const size_t at = text.find(key);
            if (at != std::string::npos)
                text.erase(at, text.find("\r\n", at) + 2 - at);
        }
        return text;
    };
    std::string settings_before = settings();
    std::vector<int> exit_codes;
    rt::testing::set_end_process_hook([&](int code) { exit_codes.push_back(code); });
    control("编辑框1").set_text("9");
    // A minute later by both clocks: the mark written at the end says exactly that minute.
    rt::testing::set_wall_clock(rt::WallClock{start_utc + 60, 8 * 3600});
    rt::testing::set_monotonic_clock(5'060'000);
    window().close();
    rt::testing::set_wall_clock(std::nullopt);
    rt::testing::set_monotonic_clock(std::nullopt);
    rt::testing::set_boot_id(std::nullopt);
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(without_time_mark(settings()), without_time_mark(settings_before));
    EXPECT_EQ(rt::ini_read(rt::program_directory() + "\\peizi.ini", "家长选项"_gbk, "最近时间"_gbk),
              std::to_string(start_utc + 60) + ",28800,boot-a,5060000");
}

TEST_F(StartupTest, ClosingTheMainWindowDuringAnUpdateLeavesNoDownloadBehind) {
    testsupport::TempDir temp;
    rt::testing::set_temp_directory(temp.native());
    window().load();
    service.put("next.exe", "the next program");
    net::open_update_window(service.content_address() + "next.exe",
                            rt::program_directory() + "\\next.exe", 0);
    EXPECT_FALSE(std::filesystem::is_empty(temp.path())) << "the update's private folder";
    std::vector<int> exit_codes;
    rt::testing::set_end_process_hook([&](int code) { exit_codes.push_back(code); });
    window().close();
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    net::reset_update_state();
    rt::testing::set_temp_directory(std::nullopt);
}

TEST(SingleInstanceProcess, ASecondCopyOfTheSameFileIsRefused) {
    std::vector<rt::MessageBoxCall> shown;
    std::vector<int> exit_codes;
    rt::testing::set_message_box_responder([&](const rt::MessageBoxCall& call) {
        shown.push_back(call);
        return rt::MessageAnswer::Ok;
    });
    rt::testing::set_end_process_hook([&](int code) { exit_codes.push_back(code); });

    // Alone: nothing happens. (A copy of this test program run at the same time by someone
    // else would count; the check cannot be made then.)
    if (app::count_program_copies(rt::running_executable_names(), rt::program_file_name()) > 1)
        GTEST_SKIP() << "another copy of this test program is running";
    app::check_single_instance();
    EXPECT_TRUE(shown.empty());

    // A process under another file name is not a copy. Until its exec, the forked child is
    // still this program; the close-on-exec pipe ends exactly when the exec has happened.
    int exec_done[2];
    ASSERT_EQ(pipe2(exec_done, O_CLOEXEC), 0);
    pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(exec_done[1]);
    char ignored;
    ASSERT_EQ(read(exec_done[0], &ignored, 1), 0);
    close(exec_done[0]);
    app::check_single_instance();
    EXPECT_TRUE(shown.empty());
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);

    // A copy of this very executable that another account runs (a second child's desktop) is
    // that account's own.
    if (geteuid() == 0) {
        int another_gate[2];
        ASSERT_EQ(pipe(another_gate), 0);
        int switched[2];
        ASSERT_EQ(pipe(switched), 0);
        const pid_t another = fork();
        if (another == 0) {
            close(another_gate[1]);
            close(switched[0]);
            if (setresgid(61003, 61003, 61003) != 0 || setresuid(61003, 61003, 61003) != 0)
                _exit(1);
            close(switched[1]); // the account is switched
            char byte;
            (void)!read(another_gate[0], &byte, 1);
            _exit(0);
        }
        close(another_gate[0]);
        close(switched[1]);
        char ignored_byte;
        ASSERT_EQ(read(switched[0], &ignored_byte, 1), 0);
        close(switched[0]);
        app::check_single_instance();
        EXPECT_TRUE(shown.empty()) << "another account's copy was counted";
        close(another_gate[1]);
        waitpid(another, nullptr, 0);
    }

    // A second process of this very executable file.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t copy = fork();
    if (copy == 0) {
        close(gate[1]);
        char byte;
        (void)!read(gate[0], &byte, 1);
        _exit(0);
    }
    close(gate[0]);
    // As the program's entry does: the list is taken on a worker, then checked.
    app::begin_single_instance_check();
    app::check_single_instance();
    close(gate[1]);
    int status = 0;
    waitpid(copy, &status, 0);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(rt::gbk_to_utf8(shown[0].text), "该程序已经运行");
    EXPECT_EQ(rt::gbk_to_utf8(shown[0].title), "出错");
    EXPECT_EQ(shown[0].icon, rt::MessageIcon::Error);
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    rt::testing::set_message_box_responder(nullptr);
    rt::testing::set_end_process_hook(nullptr);
}

TEST_F(StartupTest, AServiceThatNeverAnswersStillLetsTheWindowComeUpFromDisk) {
    testsupport::SilentServer silent;
    app::testing::set_service_host("127.0.0.1:" + std::to_string(silent.port()));
    program_dir.write("data/儿童故事.ini",
                      catalog::pack_catalog({"小熊.swf"_gbk}, build_settings::catalog_key));
    window().load(); // the created handler returns: the window can appear
    EXPECT_EQ(net::service_address().service_base_url, "");
    auto list = find<rt::ListView>("超级列表框1");
    ASSERT_EQ(list.row_count(), 1);
    EXPECT_EQ(rt::gbk_to_utf8(list.cell(0, 0)), "小熊");
    EXPECT_EQ(find<rt::Timer>("时钟4").interval_ms(), 2000);
}

// The program as a child uses it: the opening animation plays at start, and each entry of a
// category plays in its own player.
TEST_F(StartupTest, OpeningAnimationThenEachEntryInItsPlayer) {
    service.put("ks.swf", std::string(2000, 'k'));
    service.put("儿童故事.ini",
                catalog::pack_catalog({"歌.mp3"_gbk, "月亮.txt"_gbk, "小鸭子.flv"_gbk},
                                      build_settings::catalog_key));
    service.put("歌.mp3", std::string(500, 'm'));
    service.put("月亮.txt", "月亮船"_gbk);
    service.put("小鸭子.flv", std::string(500, 'f'));
    window().load();
    auto flash = find<rt::FlashPlayer>("Flash播放器1");
    EXPECT_TRUE(flash.visible());
    EXPECT_EQ(flash.movie(), service.content_address() + "/ks.swf")
        << "no local copy yet: it plays from the service while it downloads";

    click("超级按钮1");
    auto list = find<rt::ListView>("超级列表框1");
    ASSERT_EQ(list.row_count(), 3);
    auto only_visible = [&](const char* player) {
        for (const char* name : {"分组框4", "Flash播放器1", "分组框5", "播放器"})
            EXPECT_EQ(control(name).visible(), std::string(name) == player) << name;
    };
    rt::testing::double_click_row(list, 0);
    only_visible("播放器");
    rt::testing::double_click_row(list, 1);
    only_visible("分组框4");
    EXPECT_EQ(rt::gbk_to_utf8(control("超级编辑框1").text()), "月亮船");
    rt::testing::double_click_row(list, 2);
    only_visible("");
    ASSERT_TRUE(playback::flv_player_loaded());
    EXPECT_TRUE(playback::playback_state().flv_player_window->visible());
    rt::testing::double_click_row(list, 0);
    EXPECT_FALSE(playback::playback_state().flv_player_window->visible());
    EXPECT_EQ(rt::gbk_to_utf8(window().caption()),
              "蓝莓小屋" + std::string(build_settings::file_version).substr(0, 3) + "版     歌");
}
