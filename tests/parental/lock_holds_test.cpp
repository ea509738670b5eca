// The ways a child could play past what the parent set, each tried against the whole program's
// handlers, the real players, files and SQLite, with the clocks (wall, boot, boot id, zone) set
// by the runtime's seams.
#include "app/program.h"
#include "catalog/catalog_format.h"
#include "catalog/catalog_state.h"
#include "catalog/content_list.h"
#include "catalog/search_box.h"
#include "lock/lock_core.h"
#include "lock/password_backoff.h"
#include "net/gateway.h"
#include "parental/lock_link.h"
#include "parental/panel_mirror.h"
#include "parental/play_meter.h"
#include "parental/settings_file.h"
#include "playback/media_transport.h"
#include "runtime/clock.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/ini.h"
#include "runtime/notice.h"
#include "support/lock_for_tests.h"
#include "support/main_window_fixture.h"
#include "support/play_from_list.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>

using namespace rt::literals;

namespace {

constexpr std::int64_t zone_offset = 8 * 3600;
// Monday 14 December 2026, 9:00 local time.
constexpr std::int64_t monday_nine_local = 1'797'238'800;

// A short tone as a WAV file: the media player plays it to its end in a moment.
std::string short_wave() {
    const std::uint32_t rate = 8000, samples = rate * 3 / 10;
    std::string bytes = "RIFF";
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(v >> (8 * i) & 0xff);
    };
    auto put16 = [&](std::uint16_t v) {
        bytes += static_cast<char>(v & 0xff);
        bytes += static_cast<char>(v >> 8);
    };
    put32(36 + samples);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    put32(rate);
    put16(1);
    put16(8);
    bytes += "data";
    put32(samples);
    for (std::uint32_t i = 0; i < samples; ++i)
        bytes += static_cast<char>(128 + ((i / 8) % 2 ? 40 : -40));
    return bytes;
}

class LockHoldsTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        app::create_program_state();
        app::bind_main_window_handlers(window);
        set_clocks();
        program_dir.write("ks.swf", std::string(400, 'k'));
        program_dir.write("cy.txt", "");
        // The parent's own password: behind the printed default nothing restrictive is saved.
        control("编辑框7").set_text("246810");
        testsupport::save_panel_to_lock();
    }
    void TearDown() override {
        net::gateway_state() = net::GatewayState{};
        rt::hide_notice();
        rt::testing::set_wall_clock(std::nullopt);
        rt::testing::set_monotonic_clock(std::nullopt);
        rt::testing::set_boot_id(std::nullopt);
        MainWindowFixture::TearDown();
    }

    void set_clocks() {
        rt::testing::set_wall_clock(rt::WallClock{wall_utc, static_cast<int>(zone_offset)});
        rt::testing::set_monotonic_clock(boot_ms);
        rt::testing::set_boot_id(boot);
    }
    // Real time passes: the wall clock and the boot clock move on together.
    void pass(std::int64_t seconds) {
        wall_utc += seconds;
        boot_ms += seconds * 1000;
        set_clocks();
    }
    // The child moves the computer's clock; no real time passes.
    void move_wall_clock(std::int64_t seconds) {
        wall_utc += seconds;
        set_clocks();
    }
    void tick() { rt::testing::fire_timer(find<rt::Timer>("时钟4")); }
    // The program's end steps, as closing the window or a termination signal runs them.
    void end_program() {
        std::vector<int> exit_codes;
        rt::testing::set_end_process_hook([&](int code) { exit_codes.push_back(code); });
        app::run_end_steps();
        rt::testing::set_end_process_hook(
            [](int code) { ADD_FAILURE() << "end_process(" << code << ")"; });
        EXPECT_EQ(exit_codes, std::vector<int>{0});
    }

    // Shows a category's list (as its button would) and double-clicks an entry of it whose copy
    // is in "data".
    void play_from(const std::string& list_path_utf8, const char* name,
                   const std::string& bytes = "words") {
        testsupport::play_from_list(window(), program_dir, list_path_utf8, name, bytes);
    }
    void set_budget(int category, int minutes) {
        window()
            .control(parental::control_of(lock::budget_setting(category)))
            .set_text(std::to_string(minutes));
        testsupport::save_panel_to_lock();
    }
    // The lock's rows, oldest first.
    std::vector<testsupport::LockRow> entries() { return testsupport::lock_rows(); }
    static int outcome(lock::Outcome outcome) { return static_cast<int>(outcome); }
    // Waits (pumping events, and ticking as the play-time timer does) until the meter has
    // nothing playing.
    bool wait_until_nothing_metered() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (parental::metered_category() && std::chrono::steady_clock::now() < deadline) {
            rt::PumpingWait().wait(20);
            tick();
        }
        return !parental::metered_category();
    }
    void open_parents_page() {
        click("按钮3");
        control("编辑框10").set_text("246810");
        click("按钮7");
        click("按钮9");
    }
    std::vector<std::string> latest_rows_text() {
        std::vector<std::string> rows;
        auto list = find<rt::ListView>("超级列表框2");
        for (int row = 0; row < list.row_count(); ++row)
            rows.push_back(rt::gbk_to_utf8(list.cell(row, 3) + "|" + list.cell(row, 4)));
        return rows;
    }

    std::int64_t wall_utc = monday_nine_local - zone_offset;
    std::int64_t boot_ms = 50'000'000;
    std::string boot = "boot-1";
};

// ▶ after the end (or a stop) is a new play request: each replay is a row of its own, counted,
// and refused once the category's minutes are spent.
TEST_F(LockHoldsTest, PlayAfterTheEndIsANewCountedRequest) {
    set_budget(4, 1);
    play_from("\\data\\中文儿歌.ini", "铃.wav", short_wave());
    pass(40);
    ASSERT_TRUE(wait_until_nothing_metered()) << "the end of the media ended no entry";
    playback::resume_media();
    EXPECT_EQ(parental::metered_category(), 4);
    pass(40);
    ASSERT_TRUE(wait_until_nothing_metered());
    playback::resume_media();
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，今天的中文儿歌时间用完了，去玩别的吧！"});
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].seconds, 40);
    EXPECT_EQ(rows[1].seconds, 40);
    EXPECT_EQ(rows[2].outcome, outcome(lock::Outcome::RefusedBudget));
    EXPECT_FALSE(find<rt::MediaPlayer>("播放器").playing());
}

// A refusal for a closed category or a budget leaves what plays alone, and its row counting.
TEST_F(LockHoldsTest, ARefusalLeavesWhatPlaysCounting) {
    find<rt::CheckBox>("选择框2").set_checked(false); // 成语故事 closed
    set_budget(1, 2);
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    pass(60);
    play_from("\\data\\成语故事.ini", "守株待兔.txt");
    EXPECT_EQ(message_texts(), std::vector<std::string>{"该栏目被家长关闭!"});
    EXPECT_TRUE(control("分组框4").visible()) << "the story was put away";
    pass(270);
    tick();
    EXPECT_EQ(testsupport::lock_seconds_today(1), 330) << "the refusal froze the story's count";
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，今天的儿童故事时间用完了，去玩别的吧！"});
}

// A budget ends play as the window does: the warning before, and the chosen stop after the
// grace, whatever the player (here a Flash game).
TEST_F(LockHoldsTest, ABudgetWarnsAndEndsWhatPlaysLikeTheWindow) {
    control("编辑框13").set_text("1");             // warn a minute before
    find<rt::ComboBox>("组合框3").set_selected(1); // stop ...
    control("编辑框14").set_text("5");             // ... five minutes after the end
    set_budget(10, 2);
    play_from("\\data\\休闲游戏.ini", "拼图.swf", std::string(400, 's'));
    pass(50);
    tick();
    EXPECT_FALSE(rt::notice_shown());
    pass(20);
    tick();
    ASSERT_TRUE(rt::notice_shown());
    EXPECT_EQ(rt::gbk_to_utf8(rt::notice_text()), "小朋友，再玩1分钟就要休息啦！");
    pass(50);
    tick(); // the end: the grace starts
    pass(290);
    tick();
    EXPECT_TRUE(messages.empty()) << "stopped before the grace ran out";
    pass(20);
    tick();
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，今天的益智游戏时间用完了，去玩别的吧！"});
    EXPECT_EQ(find<rt::FlashPlayer>("Flash播放器1").movie(), rt::program_directory() + "\\ks.swf");
    EXPECT_EQ(parental::metered_category(), std::nullopt);
    EXPECT_EQ(entries().back().seconds, 430);

    // The parents' page says how far over the budget the game went.
    open_parents_page();
    rt::testing::choose_item(find<rt::ComboBox>("组合框4"), 9);
    EXPECT_EQ(rt::gbk_to_utf8(control("标签15").text()), "超出 6 分钟");
}

// The chosen stop at the window's end, with every handler of the program bound: after the
// grace the entry ends, the players reset, the refusal shows and the opening animation plays.
TEST_F(LockHoldsTest, TheChosenStopAtTheWindowsEndEndsTheEntryAndShowsTheRefusal) {
    control("编辑框4").set_text("10"); // open until 10:00:00
    find<rt::ComboBox>("组合框3").set_selected(1);
    control("编辑框14").set_text("5");
    testsupport::save_panel_to_lock();
    pass(58 * 60);
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    pass(120);
    tick(); // 10:00:00, the window's last second
    pass(2);
    tick(); // the end: the grace starts
    pass(298);
    tick();
    EXPECT_TRUE(control("分组框4").visible()) << "stopped before the grace ran out";
    pass(2);
    tick();
    EXPECT_EQ(message_texts(), std::vector<std::string>{"小朋友，今天我们玩的时间到了哟！"});
    EXPECT_FALSE(control("分组框4").visible());
    EXPECT_EQ(find<rt::FlashPlayer>("Flash播放器1").movie(), rt::program_directory() + "\\ks.swf");
    EXPECT_EQ(parental::metered_category(), std::nullopt);
    EXPECT_EQ(entries().back().seconds, 422);
}

// An entry that runs across midnight counts for each day its seconds fall in.
TEST_F(LockHoldsTest, AnEntryAcrossMidnightCountsForBothDays) {
    pass(14 * 3600 + 59 * 60); // 23:59
    play_from("\\data\\儿童故事.ini", "晚安.txt");
    pass(60);
    tick();
    pass(120);
    tick();
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].seconds, 60) << "Monday";
    EXPECT_EQ(rows[1].seconds, 120) << "Tuesday";
    EXPECT_EQ(rt::date_time_at(rows[1].start).day, 15);
    EXPECT_EQ(rt::date_time_at(rows[1].start).hour, 0);
}

// Within one boot the computer's clock moved forward is not believed: not to a weekday the
// parent left unticked, not back again, and the parents' page notes the jump. A new boot
// believes a forward move, unless the service's clock was read.
TEST_F(LockHoldsTest, ADateMovedForwardIsNotBelievedWithinABoot) {
    find<rt::CheckBox>("选择框18").set_checked(false); // Monday closed
    testsupport::save_panel_to_lock();
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    ASSERT_EQ(entries().back().outcome, outcome(lock::Outcome::RefusedWeekday));
    pass(10);
    move_wall_clock(24 * 3600); // Tuesday
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    EXPECT_EQ(entries().back().outcome, outcome(lock::Outcome::RefusedWeekday));
    move_wall_clock(-24 * 3600); // Monday again
    tick();
    pass(10);
    move_wall_clock(2 * 24 * 3600); // Wednesday
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    EXPECT_EQ(entries().back().outcome, outcome(lock::Outcome::RefusedWeekday));
    for (const testsupport::LockRow& row : entries())
        EXPECT_EQ(rt::date_time_at(row.start).day, 14) << "a row dated by the moved clock";
    open_parents_page();
    const auto rows = latest_rows_text();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "电脑时间被调快了48小时0分钟，没有采用|"), 1)
        << testing::PrintToString(rows);
    click("按钮6");

    // The next boot believes Wednesday, as the settings file does not know better.
    app::create_program_state();
    boot = "boot-2";
    boot_ms = 20'000;
    set_clocks();
    parental::load_parental_settings();
    EXPECT_FALSE(find<rt::CheckBox>("选择框18").checked()) << "still Monday's box, as before";
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    EXPECT_EQ(entries().back().outcome, outcome(lock::Outcome::Played));

    // Unless the service's clock says it is still Monday.
    net::GatewayState& gateway = net::gateway_state();
    gateway.clock_read = true;
    gateway.clock_seconds_at_read = monday_nine_local + 60;
    gateway.clock_read_at_ms = boot_ms;
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    EXPECT_EQ(message_texts(), std::vector<std::string>{"小朋友，今天我们玩的时间到了哟！"});
}

// A record that cannot be kept (a folder in its place, a newer program's database) closes the
// budgeted categories with their own words, leaves the others open, and the parents' page
// says why.
TEST_F(LockHoldsTest, ARecordThatCannotBeKeptClosesTheBudgetedCategories) {
    struct Case {
        const char* what;
        void (*spoil)(const testsupport::TempDir&);
    } cases[] = {
        {"a folder",
         [](const testsupport::TempDir& dir) {
             std::filesystem::create_directory(dir.path() / "播放记录.db");
         }},
        {"a newer program's",
         [](const testsupport::TempDir& dir) {
             sqlite3* db = nullptr;
             sqlite3_open((dir.path() / "播放记录.db").c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE plays(id INTEGER); PRAGMA user_version = 9;", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        parental::close_lock(); // the next request opens the record anew
        std::filesystem::remove_all(program_dir.path() / "播放记录.db");
        c.spoil(program_dir);
        set_budget(1, 10);
        messages.clear();
        play_from("\\data\\儿童故事.ini", "小熊.txt");
        EXPECT_EQ(message_texts(),
                  std::vector<std::string>{"小朋友，这个栏目现在不能玩，请爸爸妈妈来看看吧！"})
            << c.what;
        messages.clear();
        play_from("\\data\\中文儿歌.ini", "歌.txt");
        EXPECT_TRUE(messages.empty()) << c.what << ": a category without a budget was closed";
        EXPECT_TRUE(control("分组框4").visible()) << c.what;
        open_parents_page();
        EXPECT_EQ(rt::gbk_to_utf8(control("标签18").text()), "播放记录无法保存，限时的栏目暂停开放")
            << c.what;
        click("按钮6");
    }
    parental::close_lock();
    std::filesystem::remove_all(program_dir.path() / "播放记录.db");
}

// A record deleted behind the program's back gives no fresh budget: today's seconds kept with
// the settings count, and the parents' page says the record was changed.
TEST_F(LockHoldsTest, ADeletedRecordGivesNoFreshBudget) {
    set_budget(1, 10);
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    pass(8 * 60);
    tick(); // today's tally goes to the settings every few minutes
    end_program();
    for (const char* file : {"播放记录.db", "播放记录.db-wal", "播放记录.db-shm"})
        std::filesystem::remove(program_dir.path() / file);
    app::create_program_state();
    set_clocks();
    parental::load_parental_settings();
    EXPECT_EQ(testsupport::lock_seconds_left(1), 2 * 60);
    pass(2 * 60);
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    pass(2 * 60);
    tick();
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小猫.txt");
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，今天的儿童故事时间用完了，去玩别的吧！"});
    open_parents_page();
    EXPECT_EQ(rt::gbk_to_utf8(control("标签18").text()), "播放记录被改动过，按较多的时间计算");
}

// While a category is closed, a name no open catalog lists does not slip through: it counts
// for the category it was last counted for, and with none it is refused while a closed
// category's catalog is missing. A search shows only names an open catalog lists.
TEST_F(LockHoldsTest, NamesNoOpenCatalogListsDoNotSlipThrough) {
    const std::string key = catalog::catalog_key();
    program_dir.write("data/儿童故事.ini", catalog::pack_catalog({"小熊.txt"_gbk}, key));
    program_dir.write("data/成语故事.ini", catalog::pack_catalog({"守株待兔.txt"_gbk}, key));
    play_from("\\data\\成语故事.ini", "守株待兔.txt");
    find<rt::CheckBox>("选择框2").set_checked(false);
    testsupport::save_panel_to_lock();
    std::filesystem::remove(program_dir.path() / "data/成语故事.ini");

    struct Case {
        const char* name;
        bool closed_catalog_there;
        bool plays;
    } cases[] = {
        {"守株待兔.txt", false, false}, // last counted for 成语故事
        {"无名.txt", false, false},     // never counted, and 成语故事 cannot say
        {"无名.txt", true, true},       // 成语故事's catalog says it is not theirs
        {"小熊.txt", false, true},      // an open category lists it
    };
    for (const Case& c : cases) {
        if (c.closed_catalog_there)
            program_dir.write("data/成语故事.ini", catalog::pack_catalog({"别的.txt"_gbk}, key));
        messages.clear();
        play_from("\\cy.txt", c.name);
        EXPECT_EQ(messages.empty(), c.plays) << c.name;
    }

    // A search over "data": the renamed copy is no entry.
    program_dir.write("data/小熊副本.txt", "words");
    catalog::catalog_state().search_results.clear();
    for (const char* found : {"小熊.txt", "小熊副本.txt"})
        catalog::on_search_report(rt::program_directory() + "\\data\\" + rt::utf8_to_gbk(found));
    catalog::on_search_report(std::nullopt);
    auto list = find<rt::ListView>("超级列表框1");
    ASSERT_EQ(list.row_count(), 1);
    EXPECT_EQ(rt::gbk_to_utf8(list.cell(0, 0)), "小熊");
}

// An entry that cannot play is kept as such and counts no time.
TEST_F(LockHoldsTest, AnEntryThatCannotPlayCountsNoTime) {
    play_from("\\data\\儿童故事.ini", "坏.mp3", std::string(3000, '\x5a'));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (parental::metered_category() && std::chrono::steady_clock::now() < deadline) {
        pass(1);
        rt::PumpingWait().wait(20);
    }
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, outcome(lock::Outcome::CouldNotPlay));
    EXPECT_EQ(rows[0].seconds, 0);
}

// Wrong passwords in a row make the prompt wait, doubling, across a restart; the parents'
// page lists them.
TEST_F(LockHoldsTest, WrongPasswordsMakeThePromptWait) {
    auto try_password = [&](const char* entry) {
        messages.clear();
        click("按钮3");
        control("编辑框10").set_text(entry);
        click("按钮7");
        return control("分组框6").visible();
    };
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_FALSE(try_password("000000"));
    EXPECT_FALSE(try_password("246810")) << "the right password was checked during the wait";
    EXPECT_EQ(message_texts(), std::vector<std::string>{"密码输错太多次了，请30秒以后再试"});
    pass(31);
    EXPECT_FALSE(try_password("111111"));
    // A restart keeps the wait, now doubled.
    app::create_program_state();
    set_clocks();
    parental::load_parental_settings();
    EXPECT_FALSE(try_password("246810"));
    EXPECT_EQ(message_texts(), std::vector<std::string>{"密码输错太多次了，请1分钟以后再试"});
    pass(61);
    EXPECT_TRUE(try_password("246810"));
    click("按钮9");
    const auto rows = latest_rows_text();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "家长密码输错（连续第6次）|"), 1)
        << testing::PrintToString(rows);
}

// The default password is printed on the prompt: nothing that restricts play is saved behind
// it until the parent has a password of their own.
TEST_F(LockHoldsTest, TheDefaultPasswordSavesNoRestriction) {
    control("编辑框7").set_text("907184"); // a fresh install's
    testsupport::save_panel_to_lock();
    click("按钮3");
    control("编辑框10").set_text("907184");
    click("按钮7");
    find<rt::CheckBox>("选择框1").set_checked(false);
    click("按钮5");
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"请先设置自己的家长密码（输入两次），限制才能保存"});
    EXPECT_TRUE(control("分组框6").visible());
    const std::string settings = rt::program_directory() + "\\peizi.ini";
    EXPECT_EQ(rt::ini_read(settings, "开放目录"_gbk, "1"), "真"_gbk);
    control("编辑框7").set_text("246810");
    control("编辑框12").set_text("246810");
    click("按钮5");
    EXPECT_FALSE(control("分组框6").visible());
    EXPECT_EQ(rt::ini_read(settings, "开放目录"_gbk, "1"), "假"_gbk);
}

} // namespace

// One limit for the whole day, across every category: once today's minutes are spent, any new
// entry is refused with its own words, whatever its category, while what plays goes on and the
// parenting topics still play.
TEST_F(LockHoldsTest, TheDaysLimitRefusesEveryCategoryButTheTopics) {
    control("编辑框36").set_text("3");
    testsupport::save_panel_to_lock();
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    pass(100);
    play_from("\\data\\中文儿歌.ini", "拍手歌.txt");
    pass(60);
    play_from("\\data\\学习数学.ini", "数数.txt");
    EXPECT_TRUE(messages.empty()) << "2:40 of 3 minutes played";
    pass(20);
    struct Case {
        const char* list;
        const char* name;
        bool refused;
    } cases[] = {
        {"\\data\\儿童故事.ini", "小兔.txt", true},
        {"\\data\\MTV.ini", "歌.txt", true},
        {"\\data\\学习数学.ini", "加法.txt", true},
        {"\\data\\新生儿免疫接种.ini", "接种.txt", false}, // a parenting topic
    };
    for (const Case& c : cases) {
        messages.clear();
        play_from(c.list, c.name);
        EXPECT_EQ(message_texts(),
                  c.refused ? std::vector<std::string>{"小朋友，今天玩的时间用完了，明天再来吧！"}
                            : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(entries().back().outcome,
                  outcome(c.refused ? lock::Outcome::RefusedBudget : lock::Outcome::Played))
            << c.name;
    }
    EXPECT_EQ(rt::ini_read(parental::settings_file_path(), "家长选项"_gbk, "每日总分钟"_gbk), "3");

    // Its box stands on the page beside today's minutes, in a row, within the page.
    const char* row[] = {"标签14", "透明标签23", "编辑框36", "透明标签24"};
    for (size_t i = 1; i < std::size(row); ++i) {
        EXPECT_LE(control(row[i - 1]).left() + control(row[i - 1]).width(), control(row[i]).left())
            << row[i - 1] << " runs into " << row[i];
        EXPECT_LT(std::abs(control(row[i]).top() - control(row[0]).top()), 4) << row[i];
    }
    EXPECT_LE(control(row[3]).left() + control(row[3]).width(), control("分组框8").width());
}

// What plays when the day's minutes run out ends as at a category's budget: here the stop
// chosen with no grace, the day's own words and the opening animation.
TEST_F(LockHoldsTest, TheDaysLimitEndsWhatPlaysLikeABudget) {
    control("编辑框36").set_text("2");
    find<rt::ComboBox>("组合框3").set_selected(1);
    control("编辑框14").set_text("0");
    testsupport::save_panel_to_lock();
    play_from("\\data\\休闲游戏.ini", "拼图.swf", std::string(400, 's'));
    pass(60);
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    pass(50);
    tick();
    EXPECT_TRUE(messages.empty());
    pass(20);
    tick();
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"小朋友，今天玩的时间用完了，明天再来吧！"});
    EXPECT_EQ(find<rt::FlashPlayer>("Flash播放器1").movie(), rt::program_directory() + "\\ks.swf");
    EXPECT_EQ(parental::metered_category(), std::nullopt);
}

// A spent budget offers to fetch a parent: the prompt opens, the password is checked as for the
// panel (its back-off included), and the right one offers more minutes for that category only,
// counted from now; the panel stays shut.
TEST_F(LockHoldsTest, ASpentBudgetAsksAParentForMoreTimeOnTheSpot) {
    set_budget(1, 1);
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    pass(70);
    tick();
    // The child fetches a parent, who types this into the prompt.
    auto ask_with = [&](const char* password) {
        messages.clear();
        answer_choices({0, 0});
        play_from("\\data\\儿童故事.ini", "小兔.txt");
        EXPECT_TRUE(control("分组框7").visible()) << "the prompt did not open";
        control("编辑框10").set_text(password);
        click("按钮7");
        EXPECT_FALSE(control("分组框7").visible());
        EXPECT_FALSE(control("分组框6").visible()) << "the panel opened";
    };
    for (int attempt = 0; attempt < lock::free_wrong_tries; ++attempt)
        ask_with("000000");
    ask_with("246810");
    EXPECT_EQ(message_texts(),
              (std::vector<std::string>{"小朋友，今天的儿童故事时间用完了，去玩别的吧！",
                                        "密码输错太多次了，请30秒以后再试"}));
    ASSERT_FALSE(messages.empty());
    std::vector<std::string> choices;
    for (const std::string& choice : messages.front().choices)
        choices.push_back(rt::gbk_to_utf8(choice));
    EXPECT_EQ(choices, (std::vector<std::string>{"请爸爸妈妈来", "知道了"}));

    pass(31); // the story played on meanwhile
    EXPECT_EQ(testsupport::lock_seconds_left(1), -41) << "granted behind a wrong password";
    ask_with("246810");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(rt::gbk_to_utf8(messages[1].text), "今天的儿童故事再玩多久？");
    EXPECT_EQ(messages[1].choices.size(), 3u);
    // 15 minutes from now: the seconds over the budget are made good first, in whole minutes.
    EXPECT_EQ(testsupport::lock_seconds_left(1), 17 * 60 - 101);
    EXPECT_EQ(rt::gbk_to_utf8(rt::notice_text()), "好啦，可以再玩15分钟！");
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(message_texts());
    EXPECT_EQ(parental::metered_category(), 1);
    EXPECT_EQ(testsupport::lock_seconds_left(2), std::nullopt) << "another category";
}

// After the window's end a parent can extend today's end on the spot, for today only; a
// refusal before the window opens, or on an unticked weekday, offers nothing, since more
// minutes would not open it.
TEST_F(LockHoldsTest, AfterTheWindowsEndAParentExtendsTodayOnTheSpot) {
    const char* const refusal = "小朋友，今天我们玩的时间到了哟！";
    struct Case {
        const char* what;
        const char* start_hour;
        const char* end_hour;
        bool monday_ticked;
        bool offered;
    } cases[] = {
        {"before the start", "10", "11", true, false},
        {"an unticked weekday", "0", "24", false, false},
        {"after the end", "7", "8", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control("编辑框1").set_text(c.start_hour);
        control("编辑框4").set_text(c.end_hour);
        find<rt::CheckBox>("选择框18").set_checked(c.monday_ticked);
        testsupport::save_panel_to_lock();
        messages.clear();
        play_from("\\data\\儿童故事.ini", "小熊.txt");
        ASSERT_EQ(message_texts(), std::vector<std::string>{refusal});
        EXPECT_EQ(messages[0].choices.size(), c.offered ? 2u : 0u);
    }
    // 9:00, and the window ended at 8:00:00: "再玩30分钟" gives until 9:30.
    answer_choices({0, 1});
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    control("编辑框10").set_text("246810");
    click("按钮7");
    messages.clear();
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(message_texts());
    pass(29 * 60);
    tick();
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    EXPECT_TRUE(messages.empty()) << "9:29";
    pass(2 * 60);
    play_from("\\data\\儿童故事.ini", "小兔.txt");
    EXPECT_EQ(message_texts(), std::vector<std::string>{refusal}) << "9:31";
    // The next day the window ends at 8:00 again.
    messages.clear();
    pass(24 * 3600 - 31 * 60);
    play_from("\\data\\儿童故事.ini", "小熊.txt");
    EXPECT_EQ(message_texts(), std::vector<std::string>{refusal}) << "the next day";
}
