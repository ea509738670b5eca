// The parental settings file and the save check.
#include "parental/password.h"
#include "parental/play_time_policy.h"
#include "parental/play_time_state.h"
#include "parental/settings_file.h"
#include "parental/settings_panel.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "runtime/ini.h"
#include "support/main_window_fixture.h"

using namespace rt::literals;

// Drives the parental panel through the window's controls, saves or loads peizi.ini, then checks
// the file's bytes, single stored values or the controls. The fixture resets the play-time state
// before it binds the handlers, and its helpers fill the time boxes and look up stored keys. Texts
// in the file are GBK while most literals here are UTF-8, so comparisons convert one side first.
// The last test needs no window and checks how stored passwords match an entry.
class ParentalSettingsTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        parental::reset_play_time_state();
        parental::bind_settings_panel(window);
        parental::bind_play_time_timer(window);
    }
    // Gives the raw GBK bytes: convert them before comparing with a UTF-8 literal, or compare them
    // with an earlier result of this method.
    std::string file() { return program_dir.read("peizi.ini"); }
    // Section and key are converted to GBK for the lookup, but the value comes back unconverted,
    // so a Chinese value has to be compared with a _gbk literal.
    std::string stored(const char* section, const char* key) {
        return rt::ini_read(parental::settings_file_path(), rt::utf8_to_gbk(section),
                            rt::utf8_to_gbk(key));
    }
    void set_times(const char* start_h, const char* start_m, const char* start_s, const char* end_h,
                   const char* end_m, const char* end_s) {
        // The array order must follow the box numbers: 编辑框1 to 3 hold the start and 4 to 6 the
        // end, each as hour, minute, second.
        const char* values[] = {start_h, start_m, start_s, end_h, end_m, end_s};
        for (int i = 0; i < 6; ++i)
            control(("编辑框" + std::to_string(i + 1)).c_str()).set_text(values[i]);
    }
};

TEST_F(ParentalSettingsTest, FreshInstallLaysOutTheDefaultsInOrder) {
    const rt::LocalDateTime now{2026, 12, 14, 9, 30, 0, 0};
    // The clock takes UTC seconds and the zone's offset, so eight hours come off the local time:
    // 9:30 becomes 1:30 UTC with an offset of 28800, the pair expected again in 最近时间.
    rt::testing::set_wall_clock(rt::WallClock{rt::seconds_since_1970(now) - 8 * 3600, 8 * 3600});
    rt::testing::set_monotonic_clock(123'000);
    rt::testing::set_boot_id("boot-1");
    parental::save_parental_settings();
    // The clocks and boot id are released before the first ASSERT, which would leave the test
    // early and carry the fixed values into later tests.
    rt::testing::set_wall_clock(std::nullopt);
    rt::testing::set_monotonic_clock(std::nullopt);
    rt::testing::set_boot_id(std::nullopt);
    std::string expected =
        "[运行时间]\r\n开始时间-小时=0\r\n开始时间-分钟=0\r\n开始时间-秒=0\r\n"
        "结束时间-小时=24\r\n结束时间-分钟=0\r\n结束时间-秒=0\r\n"
        "周一=真\r\n周二=真\r\n周三=真\r\n周四=真\r\n周五=真\r\n周六=真\r\n周日=真\r\n"
        "[开放目录]\r\n";
    for (int n = 1; n <= 16; ++n)
        expected += std::to_string(n) + "=真\r\n";
    // The expected text stops at the equals sign because the hash is salted and differs on each
    // run; what follows it is compared separately.
    expected += "[密码]\r\n密码=";
    std::string content = rt::gbk_to_utf8(file());
    ASSERT_EQ(content.substr(0, expected.size()), expected);

    std::string hash = stored("密码", "密码");
    EXPECT_TRUE(hash.starts_with("$argon2id$"));
    EXPECT_TRUE(parental::password_matches(hash, "907184"));
    EXPECT_FALSE(parental::password_matches(hash, "907185"));
    // The parent's later options, the daily budgets (none), the day's limit (none), a single
    // click to play (off) and the latest time seen (UTC, the zone's offset, the boot and its clock)
    // follow in a section of their own.
    std::string later_options = "\r\n[语音设置]\r\n语音设置=真\r\n[家长选项]\r\n提前提醒分钟=0\r\n"
                                "到点以后=让当前内容播完\r\n停止前等待分钟=5\r\n";
    for (int n = 1; n <= 15; ++n)
        later_options += "每日分钟-" + std::to_string(n) + "=0\r\n";
    later_options += "每日总分钟=0\r\n单击播放=假\r\n";
    // The hash is plain ASCII, so its length is the same in GBK and UTF-8 and can be used to skip
    // it in the converted text.
    EXPECT_EQ(content.substr(expected.size() + hash.size()),
              later_options + "最近时间=" + std::to_string(rt::seconds_since_1970(now) - 8 * 3600) +
                  ",28800,boot-1,123000\r\n");
    EXPECT_EQ(content.find("907184"), std::string::npos) << "never in the clear";
    EXPECT_FALSE(control("分组框6").visible());
}

TEST_F(ParentalSettingsTest, OnlyTheExactFlagTextCountsAsSet) {
    struct Case {
        std::string value;
        bool set;
    } cases[] = {{"真"_gbk, true},   {"1", false}, {"true", false},  {" 真"_gbk, false},
                 {"真 "_gbk, false}, {"", false},  {"假"_gbk, false}};
    // One weekday flag and one directory flag take each value, so both groups are held to the same
    // rule. Directory key 7 loads into the box of the same number, while 周三 loads into 选择框20.
    for (const Case& c : cases) {
        rt::ini_write(parental::settings_file_path(), "运行时间"_gbk, "周三"_gbk, c.value);
        rt::ini_write(parental::settings_file_path(), "开放目录"_gbk, "7", c.value);
        parental::load_parental_settings();
        EXPECT_EQ(find<rt::CheckBox>("选择框20").checked(), c.set) << rt::gbk_to_utf8(c.value);
        EXPECT_EQ(find<rt::CheckBox>("选择框7").checked(), c.set) << rt::gbk_to_utf8(c.value);
    }
}

TEST_F(ParentalSettingsTest, MissingFileLoadsEmptyBoxesAndClearedFlags) {
    // Nothing was saved before, so the load finds no file. It must not fill in what a first save
    // writes, such as 24 for the end hour.
    parental::load_parental_settings();
    EXPECT_EQ(control("编辑框4").text(), "");
    EXPECT_FALSE(find<rt::CheckBox>("选择框1").checked());
    EXPECT_FALSE(find<rt::CheckBox>("选择框17").checked());
    EXPECT_EQ(control("编辑框7").text(), "");
}

TEST_F(ParentalSettingsTest, StartMustNotBeLaterThanEndComparedAsNumbers) {
    parental::save_parental_settings();
    struct Case {
        const char* times[6];
        bool saved;
    } cases[] = {
        {{"9", "0", "0", "10", "0", "0"}, true}, // "9" < "10" as numbers
        {{"8", "0", "0", "8", "0", "0"}, true},  // equal
        {{"8", "30", "0", "8", "29", "59"}, false},
        {{"8", "0", "5", "8", "0", "4"}, false},
        {{"20", "0", "0", "8", "0", "0"}, false},
        {{"", "", "", "", "", ""}, true}, // empty reads as 0
        {{"0", "0", "0", "24", "0", "0"}, true},
    };
    // Hour, minute and second count together: 8:30:00 is 30600 seconds and 8:29:59 is 30599, so
    // that start is one second too late although its seconds figure is smaller.
    for (const Case& c : cases) {
        std::string before = file();
        messages.clear();
        // An accepted save hides the panel, so it is shown again for each case; its visibility
        // afterwards then tells a refused save from an accepted one.
        control("分组框6").show();
        set_times(c.times[0], c.times[1], c.times[2], c.times[3], c.times[4], c.times[5]);
        parental::save_parental_settings();
        std::string label =
            std::string(c.times[0]) + ":" + c.times[1] + ":" + c.times[2] + "-" + c.times[3];
        if (c.saved) {
            EXPECT_TRUE(messages.empty()) << label;
            // The hour is expected back as typed: empty boxes count as 0 in the comparison but are
            // stored empty.
            EXPECT_EQ(stored("运行时间", "开始时间-小时"), c.times[0]) << label;
            EXPECT_FALSE(control("分组框6").visible()) << label;
        } else {
            EXPECT_EQ(message_texts(), std::vector<std::string>{"开始时间不能大于结束时间"})
                << label;
            EXPECT_EQ(file(), before) << label << ": the file keeps its bytes";
            EXPECT_TRUE(control("分组框6").visible()) << label;
        }
    }
}

TEST_F(ParentalSettingsTest, HandEditedTimesLoadAsTheyStand) {
    // A save would refuse this start of 20 with an end of 8. Loading makes no such check and
    // leaves even a minute that is no number in its box.
    program_dir.write(
        "peizi.ini",
        "[运行时间]\r\n开始时间-小时=20\r\n结束时间-小时=8\r\n开始时间-分钟=abc\r\n"_gbk);
    parental::load_parental_settings();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(control("编辑框1").text(), "20");
    EXPECT_EQ(control("编辑框4").text(), "8");
    EXPECT_EQ(control("编辑框2").text(), "abc");
}

// The parent's later options survive a save and a load; a file of the first version (without
// them) loads their defaults, so a family's old settings keep meaning what they meant.
TEST_F(ParentalSettingsTest, LaterOptionsRoundTripAndAFirstVersionFileLoadsTheirDefaults) {
    find<rt::ComboBox>("组合框3").set_selected(1); // "分钟后停止"
    control("编辑框13").set_text("3");
    control("编辑框14").set_text("7");
    control("编辑框24").set_text("25"); // 中文儿歌's minutes
    parental::save_parental_settings();
    // The controls are moved off the saved values, so that finding them again after the load
    // proves they came from the file.
    find<rt::ComboBox>("组合框3").set_selected(0);
    for (const char* box : {"编辑框13", "编辑框14", "编辑框24"})
        control(box).set_text("");
    parental::load_parental_settings();
    EXPECT_EQ(find<rt::ComboBox>("组合框3").selected(), 1);
    EXPECT_EQ(control("编辑框13").text(), "3");
    EXPECT_EQ(control("编辑框14").text(), "7");
    EXPECT_EQ(control("编辑框24").text(), "25");

    std::string first_version = "[运行时间]\r\n开始时间-小时=8\r\n[开放目录]\r\n";
    for (int n = 1; n <= 16; ++n)
        first_version += std::to_string(n) + "=真\r\n";
    first_version += "[密码]\r\n密码=\r\n[语音设置]\r\n语音设置=真\r\n";
    // This replaces the whole file, while the controls still hold 1, 3, 7 and 25 from the load
    // above. The load must therefore set the defaults itself where keys are absent.
    program_dir.write("peizi.ini", rt::utf8_to_gbk(first_version));
    parental::load_parental_settings();
    EXPECT_EQ(control("编辑框1").text(), "8");
    EXPECT_EQ(find<rt::ComboBox>("组合框3").selected(), 0) << "让当前内容播完";
    EXPECT_EQ(control("编辑框13").text(), "0");
    EXPECT_EQ(control("编辑框14").text(), "5");
    // The daily budget boxes start at 21 for category 1, so category n has box 20 + n: 编辑框24, set
    // to 25 above, belongs to category 4.
    for (int box = 21; box <= 35; ++box)
        EXPECT_EQ(control(("编辑框" + std::to_string(box)).c_str()).text(), "0") << box;
}

TEST_F(ParentalSettingsTest, EmptyPasswordBoxKeepsTheStoredPassword) {
    parental::save_parental_settings();
    std::string hash = stored("密码", "密码");
    control("编辑框7").set_text("");
    // Changing a flag along with the emptied password box shows that the second save did write the
    // file, so the unchanged hash is not just the result of a save that never happened.
    find<rt::CheckBox>("选择框5").set_checked(false);
    parental::save_parental_settings();
    EXPECT_EQ(stored("密码", "密码"), hash);
    EXPECT_EQ(stored("开放目录", "5"), "假"_gbk);

    // Only this box is filled, not the repeat in 编辑框12. A direct save takes the password, whereas
    // a click on 按钮5 is expected to refuse differing boxes.
    control("编辑框7").set_text("4321");
    parental::save_parental_settings();
    std::string new_hash = stored("密码", "密码");
    EXPECT_NE(new_hash, hash);
    EXPECT_TRUE(parental::password_matches(new_hash, "4321"));
}

TEST(Password, StoredFormsAndComparison) {
    auto hashed = parental::hash_password("907184");
    ASSERT_TRUE(hashed);
    // Two hashes of one password differ, so an entry has to be checked with password_matches and
    // never by comparing hashes.
    EXPECT_NE(*parental::hash_password("907184"), *hashed) << "salted";
    // A stored hash is verified, an empty value matches just an empty entry, and plain text must
    // match exactly, including case and spaces. A value with the hash prefix but a malformed rest
    // must give a plain mismatch for this entry.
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
        EXPECT_EQ(parental::password_matches(c.stored, c.entry), c.matches)
            << c.stored << " / " << c.entry;
}
