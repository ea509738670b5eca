// The password prompt and the settings panel behind it.
#include "build_settings.h"
#include "catalog/category_buttons.h"
#include "catalog/search_box.h"
#include "lock/password.h"
#include "parental/lock_settings_copy.h"
#include "parental/parents_page.h"
#include "parental/play_time_policy.h"
#include "parental/play_time_state.h"
#include "parental/settings_file.h"
#include "parental/settings_panel.h"
#include "runtime/ini.h"
#include "runtime/notice.h"
#include "runtime/pointing_notice.h"
#include "shell/category_lookup.h"
#include "support/lock_for_tests.h"
#include "support/main_window_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace rt::literals;

class PasswordGateTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        parental::reset_play_time_state();
        parental::bind_settings_panel(window);
        parental::bind_play_time_timer(window);
        // The category bar obeys the lock's open flags.
        catalog::bind_category_buttons(window);
        shell::set_open_check(parental::category_open);
    }
    void enter(const char* password) {
        click("按钮3");
        control("编辑框10").set_text(password);
        click("按钮7");
    }
    void TearDown() override {
        rt::hide_notice(); // a save's notice would outlive the test
        rt::hide_pointing_notice();
        MainWindowFixture::TearDown();
    }
    bool panel_open() { return control("分组框6").visible(); }
    bool prompt_open() { return control("分组框7").visible(); }
};

TEST_F(PasswordGateTest, DefaultPasswordOpensAFreshInstallShowingTheSavedValues) {
    parental::load_parental_settings(); // first run: the lock makes the file
    rt::ini_write(parental::settings_file_path(), "运行时间"_gbk, "开始时间-小时"_gbk, "7");
    click("按钮3");
    EXPECT_TRUE(prompt_open());
    EXPECT_EQ(rt::gbk_to_utf8(control("标签9").text()), "默认密码：907184");
    control("编辑框10").set_text("907184");
    click("按钮7");
    EXPECT_TRUE(panel_open());
    EXPECT_FALSE(prompt_open());
    EXPECT_EQ(control("编辑框1").text(), "7");
    EXPECT_EQ(control("编辑框7").text(), "");
    EXPECT_TRUE(messages.empty());
}

TEST_F(PasswordGateTest, WrongPasswordShowsOneMessageAndClosesThePrompt) {
    parental::load_parental_settings();
    for (bool panel_was_open : {false, true}) {
        messages.clear();
        control("分组框6").set_visible(panel_was_open);
        enter("123");
        EXPECT_EQ(message_texts(),
                  std::vector<std::string>{std::string("密码不对，找回密码请联系") +
                                           build_settings::password_recovery_contact});
        EXPECT_EQ(messages[0].title, "");
        EXPECT_FALSE(prompt_open());
        EXPECT_EQ(panel_open(), panel_was_open);
    }
}

TEST_F(PasswordGateTest, SettingsButtonEmptiesTheEntryAndKeepsAnOpenPanel) {
    control("分组框6").show();
    click("按钮3");
    control("编辑框10").set_text("typed");
    click("按钮3");
    EXPECT_EQ(control("编辑框10").text(), "");
    EXPECT_TRUE(prompt_open());
    EXPECT_TRUE(panel_open());
}

TEST_F(PasswordGateTest, EnteringAgainReloadsAndDropsUnsavedEdits) {
    parental::load_parental_settings();
    enter("907184");
    find<rt::CheckBox>("选择框3").set_checked(false);
    enter("907184");
    EXPECT_TRUE(find<rt::CheckBox>("选择框3").checked());
}

// The lock's settings are what the child's play obeys: a change discarded on the panel
// changes nothing, and the panel shows the lock's settings when it opens again.
TEST_F(PasswordGateTest, DiscardChangesNothing) {
    parental::load_parental_settings();
    std::string before = program_dir.read("peizi.ini");
    enter("907184");
    find<rt::CheckBox>("选择框3").set_checked(false);
    click("按钮6");
    EXPECT_FALSE(panel_open());
    EXPECT_EQ(program_dir.read("peizi.ini"), before);
    click("超级按钮3");
    EXPECT_TRUE(messages.empty()) << "a change discarded was obeyed";
    enter("907184");
    EXPECT_TRUE(find<rt::CheckBox>("选择框3").checked());
}

TEST_F(PasswordGateTest, ANewSavedPasswordReplacesTheOldOne) {
    parental::load_parental_settings();
    enter("907184");
    control("编辑框7").set_text("2468");
    control("编辑框12").set_text("2468");
    click("按钮5");
    EXPECT_FALSE(panel_open());
    enter("907184");
    EXPECT_FALSE(panel_open());
    EXPECT_EQ(messages.size(), 1u);
    enter("2468");
    EXPECT_TRUE(panel_open());
}

// The settings file deleted behind the program's back: the stored password reads empty.
TEST_F(PasswordGateTest, MissingFileOpensOnlyForAnEmptyEntry) {
    parental::load_parental_settings();
    std::filesystem::remove(program_dir.path() / "peizi.ini");
    enter("907184");
    EXPECT_FALSE(panel_open());
    enter("");
    EXPECT_TRUE(panel_open());
}

TEST_F(PasswordGateTest, LegacyPlainTextPasswordOpensAndIsHashedAtTheNextSave) {
    program_dir.write("peizi.ini", "[密码]\r\n密码=letmein\r\n"_gbk);
    enter("letmein");
    ASSERT_TRUE(panel_open());
    click("按钮5"); // empty password box: the stored value stays as it is
    EXPECT_EQ(rt::ini_read(parental::settings_file_path(), "密码"_gbk, "密码"_gbk), "letmein");
    enter("letmein");
    control("编辑框7").set_text("letmein");
    control("编辑框12").set_text("letmein");
    click("按钮5");
    std::string stored = rt::ini_read(parental::settings_file_path(), "密码"_gbk, "密码"_gbk);
    EXPECT_TRUE(lock::is_hashed_password(stored));
    EXPECT_EQ(program_dir.read("peizi.ini").find("letmein"), std::string::npos);
    enter("letmein");
    EXPECT_TRUE(panel_open());
}

TEST_F(PasswordGateTest, CloseMarkHidesThePanelWithoutWriting) {
    parental::load_parental_settings();
    const std::string before = program_dir.read("peizi.ini");
    enter("907184");
    find<rt::CheckBox>("选择框3").set_checked(false);
    rt::testing::press_left_button(control("标签7"));
    EXPECT_FALSE(panel_open());
    EXPECT_EQ(program_dir.read("peizi.ini"), before);
}

TEST_F(PasswordGateTest, ASettingsFileWithoutAPasswordKeepsTheDefaultOneInForce) {
    const char* files[] = {
        "[运行时间]\r\n开始时间-小时=8\r\n", // no password section
        "[密码]\r\n",                        // the section without its key
        "[密码]\r\n密码=\r\n",               // cut off after the key
        "",                                  // cut off before anything
    };
    for (const char* file : files) {
        program_dir.write("peizi.ini", rt::utf8_to_gbk(file));
        messages.clear();
        enter("");
        EXPECT_FALSE(panel_open()) << file;
        EXPECT_EQ(messages.size(), 1u) << file;
        enter(build_settings::default_parental_password);
        EXPECT_TRUE(panel_open()) << file;
        control("分组框6").hide();
    }
}

TEST_F(PasswordGateTest, TheDefaultIsShownAndTheParentLedToTheirOwnOnlyWhileItIsStored) {
    parental::load_parental_settings(); // first run: the lock makes the file: the default
    click("按钮3");
    EXPECT_EQ(rt::gbk_to_utf8(control("标签9").text()), "默认密码：907184");
    control("编辑框10").set_text("907184");
    click("按钮7");
    ASSERT_TRUE(panel_open());
    EXPECT_TRUE(control("标签11").visible()) << "no notice asks for the parent's own password";
    EXPECT_TRUE(control("编辑框7").has_focus());

    control("编辑框7").set_text("5150");
    control("编辑框12").set_text("5150");
    click("按钮5");
    ASSERT_FALSE(panel_open());
    click("按钮3");
    EXPECT_EQ(control("标签9").text(), "") << "the default shows after the parent set their own";
    control("编辑框10").set_text("5150");
    click("按钮7");
    EXPECT_TRUE(panel_open());
    EXPECT_FALSE(control("标签11").visible());
}

// Until the parent stores a password of their own, a word over the stage points at "设置"; it
// stands aside while the prompt or the panel is open, and is gone for good after the save.
TEST_F(PasswordGateTest, AWordPointsAtSettingsUntilTheParentsOwnPasswordIsStored) {
    parental::load_parental_settings(); // first run: the lock makes the file: the default
    parental::show_password_hint_if_due();
    ASSERT_TRUE(rt::pointing_notice_shown());
    EXPECT_EQ(rt::gbk_to_utf8(rt::pointing_notice_text()), "家长请先设置自己的密码");
    click("按钮3");
    EXPECT_FALSE(rt::pointing_notice_shown()) << "over the prompt";
    rt::testing::type_text(control("编辑框10"), "\x1b");
    EXPECT_TRUE(rt::pointing_notice_shown()) << "gone after the prompt was put away";
    enter("907184");
    EXPECT_FALSE(rt::pointing_notice_shown()) << "over the panel";
    click("按钮6");
    EXPECT_TRUE(rt::pointing_notice_shown()) << "gone with the default still stored";
    enter("907184");
    control("编辑框7").set_text("5150");
    control("编辑框12").set_text("5150");
    click("按钮5");
    EXPECT_FALSE(rt::pointing_notice_shown());
    parental::load_parental_settings(); // as the next start does
    parental::show_password_hint_if_due();
    EXPECT_FALSE(rt::pointing_notice_shown());
}

// The word stands on the stage only: the text panel, opened over the stage, has its buttons
// where the word would be, and the word steps aside until the stage shows again.
TEST_F(PasswordGateTest, TheWordForTheParentNeverCoversThePanelOverTheStage) {
    control("Flash播放器1").show(); // the opening animation's stage
    parental::load_parental_settings();
    parental::show_password_hint_if_due();
    ASSERT_TRUE(rt::testing::pointing_notice_on_screen());
    // A story to read: the players are put away and the text panel stands in their place.
    control("Flash播放器1").hide();
    control("分组框4").show();
    EXPECT_FALSE(rt::testing::pointing_notice_on_screen()) << "over the text panel's buttons";
    EXPECT_TRUE(rt::pointing_notice_shown()) << "still wanted";
    control("分组框4").hide();
    control("Flash播放器1").show();
    EXPECT_TRUE(rt::testing::pointing_notice_on_screen());
    rt::hide_pointing_notice();
}

TEST_F(PasswordGateTest, AFileWithTheParentsOwnPasswordNeverShowsTheDefault) {
    std::string hashed = *lock::hash_password("8642");
    program_dir.write("peizi.ini", "[密码]\r\n密码="_gbk + hashed + "\r\n");
    click("按钮3");
    EXPECT_EQ(control("标签9").text(), "");
    EXPECT_EQ(program_dir.read("peizi.ini").find("907184"), std::string::npos);
}

TEST_F(PasswordGateTest, APasswordTypedDifferentlyTwiceSavesNothing) {
    parental::load_parental_settings();
    const std::string before = program_dir.read("peizi.ini");
    enter("907184");
    find<rt::CheckBox>("选择框3").set_checked(false);
    for (auto [first, second] : {std::pair{"2468", "2486"}, std::pair{"2468", ""}}) {
        messages.clear();
        control("编辑框7").set_text(first);
        control("编辑框12").set_text(second);
        click("按钮5");
        EXPECT_EQ(message_texts(), std::vector<std::string>{"两次输入的密码不一样，设置没有保存"});
        EXPECT_TRUE(panel_open());
        EXPECT_EQ(program_dir.read("peizi.ini"), before);
    }
    // The panel is still open: closed, the old password must open it again and the one typed
    // twice differently must not.
    control("分组框6").hide();
    enter("2468");
    EXPECT_FALSE(panel_open()) << "a password typed differently twice was taken";
    enter("907184");
    EXPECT_TRUE(panel_open()) << "the old password no longer opens";
}

// The keys a parent reaches for: Return is the default button of the prompt, the panel and the
// parents' page; Escape puts away the one in front (the page before the panel under it) and
// the search box. Each key goes to the control that has the focus, as the keyboard sends it.
class PanelKeysTest : public PasswordGateTest {
  protected:
    void bind_handlers(rt::Window& window) override {
        PasswordGateTest::bind_handlers(window);
        parental::bind_parents_page(window);
        catalog::bind_search_box(window);
        control("编辑框7").set_text("246810");
        testsupport::save_panel_to_lock();
    }
    void keys(const std::string& typed) { rt::testing::type_into_focus(window(), typed); }
    bool page_open() { return control("分组框8").visible(); }
    std::string saved_start_hour() {
        return rt::ini_read(parental::settings_file_path(), "运行时间"_gbk, "开始时间-小时"_gbk);
    }
};

TEST_F(PanelKeysTest, ReturnIsTheDefaultButtonAndEscapeCancels) {
    // What is shown: the prompt, the panel, the parents' page, the search box.
    struct Shown {
        bool prompt, panel, page, search;
        bool operator==(const Shown&) const = default;
    };
    auto shown = [this] {
        return Shown{prompt_open(), panel_open(), page_open(), control("图片框2").visible()};
    };
    struct Step {
        const char* what;
        std::function<void()> before; // a click or a change, as the parent makes it
        Shown before_keys;
        std::string keys;
        Shown after;
        const char* start_hour_saved;
    } steps[] = {
        {"a wrong password, Return",
         [this] { click("按钮3"); },
         {1, 0, 0, 0},
         "135\n",
         {0, 0, 0, 0},
         "0"},
        {"the prompt, Escape",
         [this] { click("按钮3"); },
         {1, 0, 0, 0},
         "24\x1b",
         {0, 0, 0, 0},
         "0"},
        {"the password, Return",
         [this] { click("按钮3"); },
         {1, 0, 0, 0},
         "246810\n",
         {0, 1, 0, 0},
         "0"},
        {"the panel, Escape", [] {}, {0, 1, 0, 0}, "\x1b", {0, 0, 0, 0}, "0"},
        {"the panel changed, Return",
         [this] {
             enter("246810");
             control("编辑框1").set_text("7");
         },
         {0, 1, 0, 0},
         "\n",
         {0, 0, 0, 0},
         "7"},
        {"the page, Escape",
         [this] {
             enter("246810");
             click("按钮9");
         },
         {0, 1, 1, 0},
         "\x1b",
         {0, 1, 0, 0},
         "7"},
        {"the panel under it, Escape", [] {}, {0, 1, 0, 0}, "\x1b", {0, 0, 0, 0}, "7"},
        {"the page changed, Return",
         [this] {
             enter("246810");
             click("按钮9");
             control("编辑框1").set_text("8");
         },
         {0, 1, 1, 0},
         "\n",
         {0, 0, 0, 0},
         "8"},
        {"the search box, Escape",
         [this] { click("按钮1"); },
         {0, 0, 0, 1},
         "\x1b",
         {0, 0, 0, 0},
         "8"},
    };
    for (const Step& step : steps) {
        messages.clear();
        step.before();
        ASSERT_EQ(shown(), step.before_keys) << step.what;
        keys(step.keys);
        EXPECT_EQ(shown(), step.after) << step.what;
        EXPECT_EQ(saved_start_hour(), step.start_hour_saved) << step.what;
        // Only the wrong password is answered with a message.
        EXPECT_EQ(messages.size(), step.keys == "135\n" ? 1u : 0u) << step.what;
    }
}

// The six time boxes read as times: 时, 分 and 秒 stand after each, between it (with its
// arrows) and whatever comes next on the row.
TEST_F(PasswordGateTest, TheTimeBoxesCarryTheirUnits) {
    struct Row {
        const char* box;
        const char* mark;
        const char* unit;
        const char* next; // the control to the right on the row
    } rows[] = {
        {"编辑框1", "透明标签17", "时", "编辑框2"},   {"编辑框2", "透明标签18", "分", "编辑框3"},
        {"编辑框3", "透明标签19", "秒", "透明标签5"}, {"编辑框4", "透明标签20", "时", "编辑框5"},
        {"编辑框5", "透明标签21", "分", "编辑框6"},   {"编辑框6", "透明标签22", "秒", "标签7"},
    };
    control("分组框6").show();
    for (const Row& row : rows) {
        rt::Control box = control(row.box), mark = control(row.mark), next = control(row.next);
        EXPECT_EQ(rt::gbk_to_utf8(mark.text()), row.unit) << row.mark;
        EXPECT_TRUE(mark.visible()) << row.mark;
        EXPECT_GE(mark.left(), box.left() + box.width()) << row.mark << " over " << row.box;
        EXPECT_LE(mark.left() + mark.width(), next.left()) << row.mark << " over " << row.next;
        EXPECT_LT(std::abs(mark.top() - box.top()), 4) << row.mark << " off the row";
    }
}

// Beside "到点以后" a line says what the chosen end does, following the choice and its
// minutes; after 确定 a notice says the settings were saved, and a refused save says nothing
// of the kind.
TEST_F(PasswordGateTest, TheEndsLineFollowsTheChoiceAndASaveIsConfirmed) {
    parental::load_parental_settings();
    enter("907184");
    auto line = [this] { return rt::gbk_to_utf8(control("标签20").text()); };
    EXPECT_EQ(line(), "音视频播完为止；动画、网页和文字到点5分钟后停止") << "the default";
    rt::testing::choose_item(find<rt::ComboBox>("组合框3"), 1);
    EXPECT_EQ(line(), "到点5分钟后停止，不管在播什么");
    rt::testing::choose_item(find<rt::ComboBox>("组合框3"), 0);
    find<rt::RangeControl>("编辑框14").set_position(0);
    EXPECT_EQ(line(), "音视频播完为止；动画、网页和文字到点1分钟后停止") << "one minute at least";

    // Loaded from the file as the panel opens.
    rt::ini_write(parental::settings_file_path(), "家长选项"_gbk, "到点以后"_gbk, "分钟后停止"_gbk);
    enter("907184");
    EXPECT_EQ(line(), "到点5分钟后停止，不管在播什么");

    // A new password typed differently twice: refused, nothing said to be saved.
    control("编辑框7").set_text("111111");
    control("编辑框12").set_text("222222");
    click("按钮5");
    EXPECT_TRUE(panel_open());
    EXPECT_NE(rt::gbk_to_utf8(rt::notice_text()), "设置已保存");
    control("编辑框7").set_text("246810");
    control("编辑框12").set_text("246810");
    click("按钮5");
    EXPECT_FALSE(panel_open());
    EXPECT_EQ(rt::gbk_to_utf8(rt::notice_text()), "设置已保存");
    rt::hide_notice();
}
