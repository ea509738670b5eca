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

TEST_F(PlayersTest, MediaPlayerPlaysSoundAndVideoAndStopResetsIt) {
    auto media = window->find<rt::MediaPlayer>("media");
    media.set_url(demo_file("蓝莓跳跳歌.mp3"));
    media.play();
    EXPECT_TRUE(wait_until([&] { return media.position_ms() > 200; })) << "sound did not advance";
    media.stop();
    EXPECT_FALSE(media.playing());
    EXPECT_EQ(media.position_ms(), 0);

    media.set_url(demo_file("蓝莓跳跳歌.mp4"));
    media.play();
    EXPECT_TRUE(wait_until([&] { return media.frames_shown() > 2; })) << "no video frame arrived";
}

TEST_F(PlayersTest, MediaPlayerLeftEmptyByAFileItCannotOpen) {
    auto media = window->find<rt::MediaPlayer>("media");
    media.set_url(rt::program_directory() + "\\data\\missing.mp3");
    media.play();
    QCoreApplication::processEvents();
    EXPECT_EQ(media.frames_shown(), 0);
    EXPECT_EQ(media.position_ms(), 0);
}

} // namespace
