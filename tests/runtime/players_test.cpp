// The media and Flash players on real files: sound advances, video frames arrive, a movie
// draws and moves.
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testsupport::wait_until;

using namespace rt::literals;

rt::WindowSpec player_window() {
    rt::WindowSpec spec;
    spec.name = "test";
    spec.width = 480;
    spec.height = 360;
    rt::ControlSpec media;
    media.name = "media";
    media.kind = rt::ControlKind::MediaPlayer;
    media.width = 320;
    media.height = 240;
    rt::ControlSpec flash = media;
    flash.name = "flash";
    flash.kind = rt::ControlKind::FlashPlayer;
    spec.controls = {media, flash};
    return spec;
}

class PlayersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt::testing::set_program_directory(program_dir.native());
        window = std::make_unique<rt::Window>(player_window());
        window->show();
    }
    void TearDown() override {
        window.reset();
        rt::testing::set_program_directory(std::nullopt);
    }
    // A demo library file copied into the program's data folder; its program path.
    std::string demo_file(const char* utf8_name) {
        std::filesystem::path source =
            std::filesystem::path(LANMEI_DEMO_LIBRARY) / "lmwz" / utf8_name;
        std::filesystem::create_directories(program_dir.path() / "data");
        std::filesystem::copy_file(source, program_dir.path() / "data" / utf8_name);
        return rt::program_directory() + "\\data\\" + rt::utf8_to_gbk(utf8_name);
    }
    testsupport::TempDir program_dir;
    std::unique_ptr<rt::Window> window;
};

// Sound shows the title card, its notes moving only while it plays; video shows its picture.
TEST_F(PlayersTest, MediaPlayerPlaysSoundAndVideoAndStopResetsIt) {
    auto media = window->find<rt::MediaPlayer>("media");
    media.set_title_card("蓝莓跳跳歌"_gbk, "");
    media.set_url(demo_file("蓝莓跳跳歌.mp3"));
    media.play();
    EXPECT_TRUE(wait_until([&] { return media.position_ms() > 200; })) << "sound did not advance";
    EXPECT_TRUE(media.title_card_shown());
    EXPECT_TRUE(media.title_card_moving());
    media.stop();
    EXPECT_FALSE(media.playing());
    EXPECT_EQ(media.position_ms(), 0);
    EXPECT_FALSE(media.title_card_moving()) << "an idle card keeps still";

    media.set_url(demo_file("蓝莓跳跳歌.mp4"));
    media.play();
    EXPECT_TRUE(wait_until([&] { return media.frames_shown() > 2; })) << "no video frame arrived";
    EXPECT_FALSE(media.title_card_shown()) << "the card stood over a video";
    EXPECT_FALSE(media.failed());
}

// A video played to its end leaves no picture standing: its card takes the stage.
TEST_F(PlayersTest, AFinishedVideoGivesWayToItsCard) {
    auto media = window->find<rt::MediaPlayer>("media");
    media.set_title_card("蓝莓跳跳歌"_gbk, "");
    media.set_url(demo_file("蓝莓跳跳歌.mp4"));
    media.play();
    ASSERT_TRUE(wait_until([&] { return media.frames_shown() > 2; }));
    EXPECT_FALSE(media.title_card_shown());
    rt::testing::move_to_second(media, 5);
    ASSERT_TRUE(wait_until([&] { return media.ended(); }, 30000));
    EXPECT_TRUE(wait_until([&] { return media.title_card_shown(); }))
        << "the last frame stayed on the stage";
}

// The transport bar: pause, play again only through the program's answer, wind on, stop back
// at the start.
TEST_F(PlayersTest, MediaPlayersTransportBarPausesWindsAndStops) {
    auto media = window->find<rt::MediaPlayer>("media");
    int play_presses = 0;
    window->bind("media", rt::ControlEvent::PlayPressed, [&] {
        ++play_presses;
        media.play();
    });
    media.set_url(demo_file("蓝莓跳跳歌.mp3"));
    media.play();
    ASSERT_TRUE(wait_until([&] { return media.position_ms() > 200; }));
    EXPECT_TRUE(rt::testing::transport_shows_pause(media));

    rt::testing::press_play_pause(media);
    EXPECT_TRUE(wait_until([&] { return !media.playing(); }));
    EXPECT_FALSE(rt::testing::transport_shows_pause(media));
    EXPECT_FALSE(media.ended());
    EXPECT_EQ(play_presses, 0);
    rt::testing::press_play_pause(media);
    EXPECT_EQ(play_presses, 1) << "play after a pause is the program's to allow";
    EXPECT_TRUE(wait_until([&] { return media.playing(); }));

    rt::testing::move_to_second(media, 3);
    EXPECT_TRUE(wait_until([&] { return media.position_ms() >= 3000; }));
    EXPECT_TRUE(wait_until([&] {
        return rt::testing::transport_time_text(media).starts_with("00:03 / 00:");
    })) << rt::testing::transport_time_text(media);

    rt::testing::press_stop(media);
    EXPECT_TRUE(wait_until([&] { return !media.playing(); }));
    EXPECT_EQ(media.position_ms(), 0);
    EXPECT_TRUE(rt::testing::transport_time_text(media).starts_with("00:00 / "));
}

// Whatever cannot play says so once: a missing file, bytes no decoder takes, an address of a
// kind the player never opens. It stays failed until a new address: ▶ on its bar (pressed
// twice, and the program's own play) neither asks the program nor shows ❚❚ or moving notes.
TEST_F(PlayersTest, MediaPlayerSaysWhenItCannotPlay) {
    auto media = window->find<rt::MediaPlayer>("media");
    int failures = 0;
    int play_presses = 0;
    window->bind("media", rt::ControlEvent::Failed, [&] { ++failures; });
    window->bind("media", rt::ControlEvent::PlayPressed, [&] {
        ++play_presses;
        media.play();
    });
    media.set_title_card("坏了的歌"_gbk, "");
    program_dir.write("data/damaged.mp3", std::string(3000, '\x5a'));
    for (const std::string& address :
         {rt::program_directory() + "\\data\\missing.mp3",
          rt::program_directory() + "\\data\\damaged.mp3", std::string("file:///etc/passwd")}) {
        failures = 0;
        media.set_url(address);
        media.play();
        EXPECT_TRUE(wait_until([&] { return failures > 0; })) << address;
        EXPECT_TRUE(media.failed()) << address;
        EXPECT_EQ(media.frames_shown(), 0);
        EXPECT_EQ(media.position_ms(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(failures, 1) << address;

        rt::testing::press_play_pause(media);
        rt::testing::press_play_pause(media);
        media.play();
        // The player would have gone to playing at once; give its events a turn.
        QCoreApplication::processEvents();
        EXPECT_EQ(play_presses, 0) << address;
        EXPECT_FALSE(media.playing()) << address;
        EXPECT_FALSE(rt::testing::transport_shows_pause(media)) << address;
        EXPECT_FALSE(media.title_card_moving()) << address;
        EXPECT_TRUE(media.failed()) << address;
    }
    media.set_url(demo_file("蓝莓跳跳歌.mp3"));
    EXPECT_FALSE(media.failed());
    rt::testing::press_play_pause(media);
    EXPECT_EQ(play_presses, 1) << "a new entry plays again";
    EXPECT_TRUE(wait_until([&] { return media.position_ms() > 200; }));
    EXPECT_TRUE(rt::testing::transport_shows_pause(media));
    EXPECT_TRUE(media.title_card_moving());
    media.set_url("");
    EXPECT_FALSE(media.failed());
}

} // namespace
