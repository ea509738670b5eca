// The text-reading panel: its controls, the display settings of the text box, the reading
// buttons' states, and reading aloud through the speech engine.
#include "build_settings.h"
#include "parental/play_time_state.h"
#include "playback/play_item.h"
#include "playback/playback_state.h"
#include "playback/text_panel.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/speech.h"
#include "support/lock_for_tests.h"
#include "support/main_window_fixture.h"

#include <chrono>
#include <cmath>
#include <functional>

using namespace rt::literals;

namespace {

using rt::speech::ReadingState;

// Held as UTF-8 and converted to GBK before it goes into the text box. It has to give more than
// two seconds of sound for the loudness test, and last long enough to be paused partway.
const char* const story = "小熊坐在月亮船上，看见满天的星星。星星眨着眼睛，对小熊说晚安。";

// Lets the GUI thread run until the condition holds, for at most `limit`.
template <typename Condition>
bool run_until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // A steady clock keeps the limit right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        rt::PumpingWait().wait(10);
    // Asks once more, so a condition that came true during the last 10 ms wait still counts. The
    // condition must therefore bear being called again after it has held.
    return condition();
}

// Samples handed to the sound output during a stretch of time; used only to show that none
// flow, where there is no event to wait for.
std::int64_t samples_during(std::chrono::milliseconds stretch) {
    // The counter is a running total, so only the difference between two readings says anything
    // about this stretch.
    const std::int64_t before = rt::testing::speech_samples_played();
    rt::PumpingWait().wait(static_cast<int>(stretch.count()));
    return rt::testing::speech_samples_played() - before;
}

bool samples_flow() {
    // Sound handed out before this call does not count. The result is false if nothing new arrives
    // within the default 20 seconds.
    const std::int64_t before = rt::testing::speech_samples_played();
    return run_until([before] { return rt::testing::speech_samples_played() > before; });
}

// What the reading buttons show.
struct ButtonState {
    // Comes from the playback state while the other fields come from the controls, so one
    // comparison also catches buttons that no longer agree with the state.
    int reading_paused;
    bool play_enabled;
    bool pause_enabled;
    std::string pause_caption;
    // Compares all four fields, which lets a test check the whole look of the buttons with one
    // EXPECT_EQ.
    bool operator==(const ButtonState&) const = default;
};

class TextPanelTest : public testsupport::MainWindowFixture {
  protected:
    // Both states outlive a single window, so they are reset before the handlers are bound;
    // otherwise a test would start with what the previous one left.
    void bind_handlers(rt::Window& window) override {
        playback::reset_playback_state();
        parental::reset_play_time_state();
        playback::bind_text_panel(window);
    }
    void SetUp() override {
        // The base class goes first because control() is used right after it.
        MainWindowFixture::SetUp();
        control("分组框4").show();
    }
    void TearDown() override {
        // Ends a reading that a test left running, as the loudness test does, before the base
        // class cleans up.
        rt::speech::stop();
        // Clears the voice name set by the missing-voice test, which would otherwise silence the
        // tests that run after it.
        rt::testing::set_speech_voice(std::nullopt);
        playback::reset_playback_state();
        MainWindowFixture::TearDown();
    }
    rt::TextBox text_box() { return find<rt::TextBox>("超级编辑框1"); }
    void choose(const char* combo, int index) {
        // Stands for the user's choice: the tests expect the font to have changed as soon as this
        // returns.
        rt::testing::choose_item(find<rt::ComboBox>(combo), index);
    }

    ButtonState buttons() {
        // Captions are GBK in the controls and are converted here, so they can be compared with
        // the UTF-8 literals in the tests.
        return {playback::playback_state().reading_paused, control("播放按钮").enabled(),
                control("暂停按钮").enabled(), rt::gbk_to_utf8(control("暂停按钮").text())};
    }
};

// Lets a failed comparison print readable values, with the flags as 0 or 1, such as {paused 1,
// play 1, pause 1 "继续"}.
std::ostream& operator<<(std::ostream& out, const ButtonState& state) {
    return out << "{paused " << state.reading_paused << ", play " << state.play_enabled
               << ", pause " << state.pause_enabled << " \"" << state.pause_caption << "\"}";
}

TEST_F(TextPanelTest, ThePanelHoldsItsControlsAsLaidOut) {
    struct Row {
        const char* name;
        int left, top, width, height;
        const char* text;
    } rows[] = {
        {"标签3", 10, 7, 27, 21, "大小"},      {"组合框1", 38, 7, 40, 21, ""},
        {"标签4", 82, 9, 27, 21, "粗细"},      {"组合框2", 109, 7, 48, 21, ""},
        {"标签5", 160, 7, 48, 21, "字体颜色"}, {"颜色选择器1", 208, 7, 48, 21, ""},
        {"标签6", 260, 7, 48, 21, "背景颜色"}, {"颜色选择器2", 311, 7, 48, 21, ""},
        {"播放按钮", 364, 8, 48, 20, "播放"},  {"暂停按钮", 417, 8, 48, 20, "暂停"},
        {"停止按钮", 469, 8, 48, 20, "停止"},  {"超级链接框1", 521, 8, 59, 20, "下载语音库"},
        {"进度条1", 8, 29, 520, 8, ""},        {"超级编辑框1", 8, 39, 632, 208, ""},
    };
    for (const Row& row : rows) {
        rt::Control c = control(row.name);
        // Comparing the four numbers as one array makes a failure show the whole rectangle, not
        // just the first number that differs.
        EXPECT_EQ((std::array{c.left(), c.top(), c.width(), c.height()}),
                  (std::array{row.left, row.top, row.width, row.height}))
            << row.name;
        EXPECT_EQ(rt::gbk_to_utf8(c.text()), row.text) << row.name;
    }
    auto sizes = find<rt::ComboBox>("组合框1");
    // Stops the test here if the count is wrong, since items 0 and 5 are read next.
    ASSERT_EQ(sizes.item_count(), 6);
    EXPECT_EQ(sizes.item(0), "9");
    // Item index plus 9 gives the points: 0 is 9 and 5 is 14. Later tests choose sizes by index
    // and rely on this.
    EXPECT_EQ(sizes.item(5), "14");
    auto weights = find<rt::ComboBox>("组合框2");
    ASSERT_EQ(weights.item_count(), 2);
    EXPECT_EQ(rt::gbk_to_utf8(weights.item(0)), "一般");
    EXPECT_EQ(rt::gbk_to_utf8(weights.item(1)), "粗体");
    EXPECT_EQ(find<rt::ColourPicker>("颜色选择器1").colour(), (rt::Colour{0, 0, 0}));
    EXPECT_EQ(find<rt::ColourPicker>("颜色选择器2").colour(), (rt::Colour{255, 255, 255}));
    EXPECT_EQ(find<rt::Hyperlink>("超级链接框1").address(),
              rt::utf8_to_gbk(build_settings::voice_library_page));
    // Before anything has been read the buttons already look as they do in the Ready state of the
    // table test below.
    EXPECT_EQ(buttons(), (ButtonState{0, true, true, "暂停"}));
}

TEST_F(TextPanelTest, SizeAndWeightAssignTheWholeReadingFont) {
    struct Case {
        const char* label;
        // Applied in the order given. Choosing the size after the weight must keep the bold, and
        // choosing the weight after the size must keep the points.
        std::vector<std::pair<const char*, int>> choices; // combo box, item index
        int points;
        bool bold;
    } cases[] = {
        {"size 12 then bold", {{"组合框1", 3}, {"组合框2", 1}}, 12, true},
        {"bold then size 12", {{"组合框2", 1}, {"组合框1", 3}}, 12, true},
        {"size alone", {{"组合框1", 5}}, 14, false},
        {"weight alone keeps 9 points", {{"组合框2", 1}}, 9, true},
        {"bold then normal", {{"组合框2", 1}, {"组合框1", 0}, {"组合框2", 0}}, 9, false},
    };
    for (const Case& c : cases) {
        // Puts the reading font back to its defaults. Without it "size alone" would inherit bold
        // from the case before, and "weight alone" would inherit 14 points.
        playback::reset_playback_state();
        for (const auto& [combo, index] : c.choices)
            choose(combo, index);
        const playback::ReadingFont& font = playback::playback_state().reading_font;
        EXPECT_EQ(font.size, c.points) << c.label;
        // The stored font keeps bold as 0 or 1, while the font of the text box takes a bool.
        EXPECT_EQ(font.bold, c.bold ? 1 : 0) << c.label;
        EXPECT_EQ(rt::gbk_to_utf8(font.face_name), "宋体") << c.label;
        // Checks the control as well as the stored font, so a choice that is remembered but not
        // applied fails.
        EXPECT_EQ(text_box().font(), (rt::Font{"宋体"_gbk, c.points, c.bold})) << c.label;
    }
}

TEST_F(TextPanelTest, ReadingButtonsFollowTheirStateTable) {
    // The values index both shown and state_names, so the three must keep the same order.
    enum State { Ready, Paused, Stopped };
    const ButtonState shown[] = {
        {0, true, true, "暂停"},  // Ready
        {1, true, true, "继续"},  // Paused: play goes on as 继续 does
        {0, true, false, "暂停"}, // Stopped
    };
    // Reaches a state from whatever the previous row left. Stop comes first because it leads to
    // Stopped from every state; Paused then takes play and pause.
    auto enter = [this](State state) {
        click("停止按钮");
        if (state != Stopped)
            click("播放按钮");
        if (state == Paused)
            click("暂停按钮");
    };
    // Nine rows cover each of the three buttons in each of the three states.
    struct Row {
        State before;
        const char* button;
        State after;
    } rows[] = {
        {Ready, "暂停按钮", Paused},    {Paused, "暂停按钮", Ready},
        {Ready, "停止按钮", Stopped},   {Paused, "停止按钮", Stopped},
        {Stopped, "停止按钮", Stopped}, {Stopped, "播放按钮", Ready},
        {Ready, "播放按钮", Ready},     {Paused, "播放按钮", Ready},
        {Stopped, "暂停按钮", Stopped}, // pause is disabled
    };
    const char* state_names[] = {"Ready", "Paused", "Stopped"};
    for (const Row& row : rows) {
        enter(row.before);
        // A row means nothing if its starting state was not reached, so this ends the test rather
        // than going on.
        ASSERT_EQ(buttons(), shown[row.before]) << state_names[row.before];
        click(row.button);
        EXPECT_EQ(buttons(), shown[row.after])
            << state_names[row.before] << " + " << row.button << " -> " << state_names[row.after];
    }
}

TEST_F(TextPanelTest, ANewTextEntryKeepsColoursSizeAndWeight) {
    // The file content is GBK, as is the path given to play_item below, while the path written
    // here is a plain UTF-8 literal.
    program_dir.write("data/一.txt", rt::utf8_to_gbk("第一个故事"));
    program_dir.write("data/二.txt", rt::utf8_to_gbk("第二个故事"));
    // The fixture has reset this state, so it is set before play_item is called.
    parental::play_time_state().play_allowed = 1;
    playback::play_item(rt::program_directory() + "\\data\\一.txt"_gbk);
    // Index 4 is 13 points, the size expected again after the second entry is opened.
    choose("组合框1", 4);
    choose("组合框2", 1);
    rt::testing::choose_colour(find<rt::ColourPicker>("颜色选择器1"), {200, 0, 0});
    rt::testing::choose_colour(find<rt::ColourPicker>("颜色选择器2"), {255, 255, 200});
    // Checked before the second entry opens, so a failure further down can be laid to the change
    // of entry.
    EXPECT_EQ(text_box().text_colour(), (rt::Colour{200, 0, 0}));
    EXPECT_EQ(text_box().background_colour(), (rt::Colour{255, 255, 200}));

    playback::play_item(rt::program_directory() + "\\data\\二.txt"_gbk);
    EXPECT_EQ(rt::gbk_to_utf8(text_box().text()), "第二个故事");
    EXPECT_EQ(text_box().font(), (rt::Font{"宋体"_gbk, 13, true}));
    EXPECT_EQ(text_box().text_colour(), (rt::Colour{200, 0, 0}));
    EXPECT_EQ(text_box().background_colour(), (rt::Colour{255, 255, 200}));
}

TEST_F(TextPanelTest, TheButtonsReadTheTextAloud) {
    text_box().set_text(rt::utf8_to_gbk(story));
    click("播放按钮");
    // The state changes with the click itself, but samples arrive later, which is why sound is
    // waited for separately.
    EXPECT_EQ(rt::speech::state(), ReadingState::Reading);
    ASSERT_TRUE(samples_flow()) << "play gives sound";

    // Play while reading changes nothing and does not start again.
    click("播放按钮");
    EXPECT_EQ(rt::speech::state(), ReadingState::Reading);

    click("暂停按钮");
    EXPECT_EQ(rt::speech::state(), ReadingState::Paused);
    // Counting starts after the click has returned, so samples handed over before the pause do not
    // matter.
    EXPECT_EQ(samples_during(std::chrono::milliseconds(400)), 0) << "pause holds the sound";

    click("暂停按钮"); // 继续
    EXPECT_EQ(rt::speech::state(), ReadingState::Reading);
    EXPECT_TRUE(samples_flow()) << "continue goes on";

    click("停止按钮");
    EXPECT_EQ(rt::speech::state(), ReadingState::Idle);
    EXPECT_EQ(samples_during(std::chrono::milliseconds(400)), 0) << "stop ends the sound";
    // None of these presses may have raised a message to the user.
    EXPECT_TRUE(messages.empty());
}

// A reading of the text box from play to its end, with the buttons pressed in between (each,
// while the reading is heard, after a moment of it): the samples it handed the output in all,
// and those handed before the first press.
struct ReadingSamples {
    std::int64_t in_all = 0;
    std::int64_t before_first_press = 0;
};
// The click is passed in because this function stands outside the fixture, whose click() it cannot
// reach.
ReadingSamples samples_of_reading(const std::vector<const char*>& presses_in_between,
                                  const std::function<void(const char*)>& click) {
    const std::int64_t before = rt::testing::speech_samples_played();
    ReadingSamples samples;
    click("播放按钮");
    for (const char* button : presses_in_between) {
        const std::int64_t heard = rt::testing::speech_samples_played();
        // While the reading is held no samples come, so waiting for them would run into the time
        // limit and fail; the next button is then pressed at once.
        if (rt::speech::state() == ReadingState::Reading) {
            EXPECT_TRUE(run_until([heard] { return rt::testing::speech_samples_played() > heard; }))
                << "silent before " << button;
        }
        // Zero means not yet recorded. Later presses leave the first value alone.
        if (samples.before_first_press == 0)
            samples.before_first_press = rt::testing::speech_samples_played() - before;
        click(button);
    }
    // The reading must end by itself here; no stop is pressed, because a stopped reading would
    // give too small a total.
    EXPECT_TRUE(run_until([] { return rt::speech::state() == ReadingState::Idle; }))
        << "the reading never ended";
    samples.in_all = rt::testing::speech_samples_played() - before;
    return samples;
}

// Pause then play (or 继续) goes on where the reading was held: the whole reading hands the
// output as many samples as one never held, not the held part again.
TEST_F(TextPanelTest, PlayOrContinueAfterPauseGoesOnWhereTheReadingWasHeld) {
    text_box().set_text(rt::utf8_to_gbk(story));
    auto press = [this](const char* button) { click(button); };
    // The measure for the cases below: the same text read without any press in between.
    const std::int64_t whole = samples_of_reading({}, press).in_all;
    ASSERT_GT(whole, 0) << "no sound at all";
    struct Case {
        const char* what;
        std::vector<const char*> presses;
    } cases[] = {
        {"暂停, 播放", {"暂停按钮", "播放按钮"}},
        {"暂停, 继续", {"暂停按钮", "暂停按钮"}},
        {"暂停, 播放, 暂停, 播放", {"暂停按钮", "播放按钮", "暂停按钮", "播放按钮"}},
    };
    for (const Case& c : cases) {
        const ReadingSamples reading = samples_of_reading(c.presses, press);
        // Shows that the pause fell inside the reading. Had all samples been handed over by then,
        // the totals would match even if nothing had been held.
        EXPECT_LT(reading.before_first_press, whole)
            << c.what << ": held after the whole was handed";
        // Within 2 percent either way: for 100000 samples, 98000 to 102000. A reading begun again
        // would add the part already handed over before the pause.
        EXPECT_NEAR(double(reading.in_all), double(whole), whole * 0.02) << c.what;
        // A reading that ran to its end leaves the buttons as in Ready, so the next case can start
        // with play.
        EXPECT_EQ(buttons(), (ButtonState{0, true, true, "暂停"})) << c.what;
    }
}

// Reading aloud is as loud as the demo videos at the same master volume: the songs under them
// sound at about 0.17 RMS (full scale 1). At the engine's default level the reading stood 4 dB
// under them.
TEST_F(TextPanelTest, ReadingSoundsAsLoudAsTheDemoVideos) {
    constexpr double video_rms = 0.17;
    // 44100 samples, enough to average over both loud syllables and the gaps between them.
    constexpr std::int64_t two_seconds = 2 * 22050;
    text_box().set_text(rt::utf8_to_gbk(story));
    // Both counters run on from earlier tests, so each needs its own starting value.
    const std::int64_t samples_before = rt::testing::speech_samples_played();
    const double energy_before = rt::testing::speech_energy_played();
    click("播放按钮");
    ASSERT_TRUE(run_until([&] {
        return rt::testing::speech_samples_played() - samples_before >= two_seconds;
    })) << "no sound";
    // The root of energy per sample. The wait above ensures at least 44100 samples, so the divisor
    // is never zero.
    const double rms = std::sqrt((rt::testing::speech_energy_played() - energy_before) /
                                 double(rt::testing::speech_samples_played() - samples_before));
    // Level difference in decibels. With 3 dB either way, about 0.12 to 0.24 RMS passes, and a
    // reading 4 dB too quiet fails.
    EXPECT_NEAR(20 * std::log10(rms / video_rms), 0, 3) << "reading at " << rms << " RMS";
}

TEST_F(TextPanelTest, AnotherEntryEndsTheReadingAndContinueReadsTheNewText) {
    program_dir.write("data/新.txt", rt::utf8_to_gbk("新的故事开始了。"));
    parental::play_time_state().play_allowed = 1;
    text_box().set_text(rt::utf8_to_gbk(story));
    click("播放按钮");
    ASSERT_TRUE(samples_flow());
    // Leaves the old reading held partway, so the new entry meets a paused reading and not a
    // finished one.
    click("暂停按钮");

    playback::play_item(rt::program_directory() + "\\data\\新.txt"_gbk);
    EXPECT_EQ(rt::speech::state(), ReadingState::Idle);
    // The engine is idle by now, yet the paused flag stays 1 and the caption stays 继续.
    EXPECT_EQ(buttons(), (ButtonState{1, true, true, "继续"})) << "the buttons keep their states";

    // With the old reading gone there is nothing to resume, so this press has to start a reading.
    click("暂停按钮"); // 继续
    EXPECT_EQ(rt::speech::state(), ReadingState::Reading);
    EXPECT_TRUE(samples_flow());
}

TEST_F(TextPanelTest, WithoutTheVoiceNothingIsHeardAndNothingIsSaid) {
    rt::testing::set_speech_voice("no-such-voice");
    text_box().set_text(rt::utf8_to_gbk(story));
    const std::int64_t before = rt::testing::speech_samples_played();
    click("播放按钮");
    // Returns at once if the engine is already idle, and otherwise gives a failed start time to
    // settle before the samples are compared.
    EXPECT_TRUE(run_until([] { return rt::speech::state() == ReadingState::Idle; }));
    EXPECT_EQ(rt::testing::speech_samples_played(), before);
    // The buttons behave as if the reading had run, just as after one that ended normally.
    EXPECT_EQ(buttons(), (ButtonState{0, true, true, "暂停"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(TextPanelTest, ASelectedEntryIsAnnouncedOnlyWhenTheBoxIsTicked) {
    auto list = find<rt::ListView>("超级列表框1");
    int first = list.add_row();
    list.set_cell(first, 1, rt::program_directory() + "\\data\\小熊.swf"_gbk);
    int second = list.add_row();
    list.set_cell(second, 1, "http://127.0.0.1/lmwz/月亮船.txt"_gbk);

    find<rt::CheckBox>("选择框17").set_checked(false);
    testsupport::save_panel_to_lock();
    list.set_current_row(first);
    EXPECT_EQ(rt::speech::state(), ReadingState::Idle);

    find<rt::CheckBox>("选择框17").set_checked(true);
    testsupport::save_panel_to_lock();
    list.set_current_row(second);
    EXPECT_EQ(rt::speech::state(), ReadingState::Reading);
    EXPECT_TRUE(samples_flow());
}

// Needs no window or speech engine, so it runs without the fixture.
TEST(AnnouncedName, FileNameWithoutDirectoryCutAtItsLastDot) {
    // Both slashes separate directories. Only the last dot cuts, so a.b.mp3 gives a.b, a name
    // without a dot stays whole and .swf gives an empty name. Searching the GBK bytes singly for a
    // backslash would split 誠 and leave 實歌.
    struct Case {
        const char* address;
        const char* name;
    } cases[] = {
        {"C:\\kids\\data\\小熊.swf", "小熊"},
        {"C:\\kids\\data\\誠實歌.mp3", "誠實歌"}, // 誠 ends in the byte of "\\"
        {"http://h/lmwz/a.b.mp3", "a.b"},
        {"/home/kids/data/歌", "歌"},
        {"noext", "noext"},
        {"C:\\data\\.swf", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::gbk_to_utf8(playback::announced_name(rt::utf8_to_gbk(c.address))), c.name)
            << c.address;
}

} // namespace
