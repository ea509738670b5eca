// The volume slider over the real master mixer (the private PulseAudio's null sink when the
// suite runs under scripts/with-display-and-sound.sh), and the start-up's end without one.
#include "app/startup.h"
#include "catalog/catalog_state.h"
#include "net/service_address.h"
#include "playback/playback_state.h"
#include "playback/volume.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "support/loopback.h"
#include "support/main_window_fixture.h"

using namespace rt::literals;

namespace {

// Checks the volume slider in three stages: pure arithmetic between level and position, then a
// bound slider over the master mixer, then a start-up that finds no mixer. The mixer tests call
// init_volume to read the level and place the slider, move the slider to write, and check the
// outcome through a second handle on the same mixer. Maximum, device and service host are
// overrides that outlive a test, so the fixtures clear them on the way out.
TEST(VolumeArithmetic, SliderPositionAndLevel) {
    struct Case {
        // The expected position fits the channels' average as a whole percentage, plus one, capped
        // at 100: 0 and 65535 of 65535 average 50 percent, giving 51.
        int left, right, maximum, position;
    } placements[] = {
        {0, 0, 65535, 1},      {65535, 65535, 65535, 100}, // 101 shows as 100
        {0, 65535, 65535, 51}, {32768, 32768, 65535, 51},  {100, 100, 100, 100}, {0, 0, 0, 1},
    };
    for (const Case& c : placements)
        EXPECT_EQ(playback::slider_position_for(c.left, c.right, c.maximum), c.position)
            << c.left << " " << c.right << " of " << c.maximum;
    // The way back has no offset of one and drops the fraction: 65535 * 51 / 100 is 33422.85, so
    // 33422.
    EXPECT_EQ(playback::volume_for_position(51, 65535), 33422);
    EXPECT_EQ(playback::volume_for_position(1, 65535), 655) << "the slider cannot mute";
    EXPECT_EQ(playback::volume_for_position(100, 65536), 65536);
}

class VolumeTest : public testsupport::MainWindowFixture {
  protected:
    // The playback state is cleared before binding, so each test starts without levels left by an
    // earlier one.
    void bind_handlers(rt::Window& window) override {
        playback::reset_playback_state();
        playback::bind_volume_slider(window);
    }
    void TearDown() override {
        rt::testing::set_master_volume_maximum(std::nullopt);
        rt::testing::set_master_volume_device(std::nullopt);
        playback::reset_playback_state();
        MainWindowFixture::TearDown();
    }
    rt::RangeControl slider() { return find<rt::RangeControl>("滑块条1"); }
    // A handle of the test's own on the same mixer, to set and read the level around the
    // program's.
    rt::MasterVolume mixer() { return find<rt::MasterVolume>("系统音量1"); }
};

TEST_F(VolumeTest, TheSliderStartsFromTheMixerAndPlacingItWritesNothing) {
    ASSERT_TRUE(playback::init_volume()) << "no master mixer: run under with-display-and-sound.sh";
    const int maximum = playback::playback_state().volume_maximum;
    // With a maximum of zero the cases below would all set the same silent level and prove
    // nothing.
    ASSERT_GT(maximum, 0);
    struct Case {
        const char* label;
        int left, right;
        int position;
    } cases[] = {
        {"both silent", 0, 0, 1},
        {"both full", maximum, maximum, 100},
        {"left silent, right full", 0, maximum, 51},
        {"half", maximum / 2, maximum / 2, 51},
    };
    for (const Case& c : cases) {
        // The slider somewhere else first; a move writes, so the level is set after it.
        slider().set_position(c.position == 1 ? 2 : 1);
        ASSERT_TRUE(mixer().set_channels({c.left, c.right})) << c.label;
        ASSERT_TRUE(playback::init_volume()) << c.label;
        EXPECT_EQ(slider().position(), c.position) << c.label;
        EXPECT_EQ(playback::playback_state().volume_left, c.left) << c.label;
        EXPECT_EQ(playback::playback_state().volume_right, c.right) << c.label;
        // Read back through the test's own handle, not the program's state. Had placing the slider
        // at 51 written, the silent left channel would now hold about half the maximum.
        auto level = mixer().channels();
        ASSERT_TRUE(level) << c.label;
        EXPECT_EQ(level->left, c.left) << c.label << ": placing the slider wrote to the mixer";
        EXPECT_EQ(level->right, c.right) << c.label << ": placing the slider wrote to the mixer";
    }
}

TEST_F(VolumeTest, AMoveSetsBothChannelsToTheSameLevel) {
    ASSERT_TRUE(playback::init_volume());
    const int maximum = playback::playback_state().volume_maximum;
    // Unequal channels to start with, so that equal ones afterwards can only come from the move.
    ASSERT_TRUE(mixer().set_channels({0, maximum}));
    ASSERT_TRUE(playback::init_volume());
    ASSERT_EQ(slider().position(), 51);
    // Each position differs from the one before, starting from 51, so every step is a real move.
    for (int position : {30, 1, 100}) {
        slider().set_position(position);
        auto level = mixer().channels();
        ASSERT_TRUE(level);
        // The cast truncates as the program must: position 30 of 65535 gives 19660.5, so 19660.
        const int expected = static_cast<int>(static_cast<double>(maximum) * position / 100);
        EXPECT_EQ(level->left, expected) << position;
        EXPECT_EQ(level->right, expected) << position;
    }
}

TEST_F(VolumeTest, PositionFiftyOneOfMaximum65535Writes33422) {
    // Set before init_volume, which takes the maximum into the playback state.
    rt::testing::set_master_volume_maximum(65535);
    ASSERT_TRUE(playback::init_volume());
    EXPECT_EQ(playback::playback_state().volume_maximum, 65535);
    ASSERT_TRUE(mixer().set_channels({32768, 32768}));
    ASSERT_TRUE(playback::init_volume());
    EXPECT_EQ(slider().position(), 51);
    // The slider already stands at 51 while the mixer holds 32768. Going away and back makes 51 a
    // real move, which replaces that level with 33422.
    slider().set_position(60);
    slider().set_position(51);
    auto level = mixer().channels();
    ASSERT_TRUE(level);
    EXPECT_EQ(level->left, 33422);
    EXPECT_EQ(level->right, 33422);
}

// Without a master mixer the start-up tells the user, ends the process and goes no further.
class StartupWithoutMixerTest : public VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        // The hook records the exit code instead of letting the test process end, so control
        // returns to the start-up code, which must stop by itself.
        rt::testing::set_end_process_hook([this](int code) { exit_codes.push_back(code); });
        // Nothing listens on this port, so a later step that did run could not reach a real
        // service.
        app::testing::set_service_host("127.0.0.1:" +
                                       std::to_string(testsupport::unused_loopback_port()));
        catalog::reset_catalog_state();
        rt::testing::set_master_volume_device("lanmei_no_such_mixer");
    }
    void TearDown() override {
        app::testing::set_service_host(std::nullopt);
        VolumeTest::TearDown();
    }
    std::vector<int> exit_codes;
};

TEST_F(StartupWithoutMixerTest, TheMessageThenExitZeroAndNoLaterStep) {
    // Copies taken before the start-up runs, to compare with afterwards.
    const std::string content_base_before = net::service_address().content_base_url;
    const std::string caption_before = window().caption();
    app::on_main_window_created();

    // Fatal on a mismatch, because the next lines index the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(rt::gbk_to_utf8(messages[0].text), "主音量控制打开失败!");
    EXPECT_EQ(rt::gbk_to_utf8(messages[0].title), "错误");
    EXPECT_EQ(messages[0].buttons, rt::MessageButtons::Ok);
    // Comparing the whole list also catches a second exit call.
    EXPECT_EQ(exit_codes, std::vector<int>{0});

    // Steps 8 to 17 left everything as it was.
    EXPECT_EQ(net::service_address().content_base_url, content_base_before);
    EXPECT_EQ(catalog::catalog_state().current_list_path, "");
    EXPECT_EQ(window().caption(), caption_before);
    // An interval of zero means the timer was not started.
    EXPECT_EQ(find<rt::Timer>("时钟3").interval_ms(), 0);
    EXPECT_EQ(find<rt::Timer>("时钟4").interval_ms(), 0);
    EXPECT_FALSE(rt::file_exists(rt::program_directory() + "\\cy.txt"));
    EXPECT_FALSE(rt::file_exists(rt::program_directory() + "\\peizi.ini"));
    EXPECT_EQ(slider().position(), 1);
}

} // namespace
