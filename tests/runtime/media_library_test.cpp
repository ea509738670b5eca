// The media library, loaded on first use: a super button's press plays its sound through it,
// and a kernel without it beside itself keeps running with players that fail as players that
// cannot decode, silent buttons and no reading aloud.
#include "runtime/controls/players.h"
#include "runtime/files.h"
#include "runtime/speech.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/artwork.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace rt::literals;
using testsupport::wait_until;

std::string output_of(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t count = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        pclose(pipe);
    }
    return output;
}

rt::WindowSpec window_with_players() {
    rt::WindowSpec spec;
    spec.name = "test";
    spec.width = 480;
    spec.height = 360;
    rt::ControlSpec media;
    media.name = "media";
    media.kind = rt::ControlKind::MediaPlayer;
    media.top = 60;
    media.width = 320;
    media.height = 240;
    rt::ControlSpec button;
    button.name = "button";
    button.kind = rt::ControlKind::SuperButton;
    button.width = 46;
    button.height = 40;
    button.text = "按钮"_gbk;
    button.sound = shell::category_button_sound(0);
    spec.controls = {media, button};
    return spec;
}

// The folder of the kernel library this process runs on.
std::filesystem::path kernel_folder() {
    std::istringstream maps(testsupport::read_bytes("/proc/self/maps"));
    for (std::string line; std::getline(maps, line);)
        if (const auto at = line.find('/'); at != std::string::npos && line.ends_with("/krnln.fnr"))
            return std::filesystem::path(line.substr(at)).parent_path();
    return {};
}

class MediaLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt::testing::set_program_directory(program_dir.native());
        window = std::make_unique<rt::Window>(window_with_players());
        window->bind("button", rt::ControlEvent::Click, [this] { ++clicks; });
        window->bind("media", rt::ControlEvent::Failed, [this] { ++failures; });
        window->show();
    }
    void TearDown() override {
        window.reset();
        rt::testing::set_program_directory(std::nullopt);
    }

    testsupport::TempDir program_dir;
    std::unique_ptr<rt::Window> window;
    int clicks = 0;
    int failures = 0;
};

// The sound server lists a stream of this process once the press has started the sound.
TEST_F(MediaLibraryTest, ASuperButtonsPressPlaysItsSound) {
    if (output_of("pactl info >/dev/null 2>&1 && echo up").empty())
        GTEST_SKIP()
            << "needs a sound server: run the tests under scripts/with-display-and-sound.sh";
    ASSERT_TRUE(std::filesystem::exists(kernel_folder() / "krnln-media.fnr"));
    const std::string own_streams =
        "pactl list sink-inputs | grep -c 'application.process.id = \"" + std::to_string(getpid()) +
        "\"'";
    ASSERT_EQ(output_of(own_streams), "0\n") << "a stream before the press";

    rt::testing::click(window->control("button"));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(wait_until([&] { return output_of(own_streams) != "0\n"; }))
        << "the press played nothing";
}

// Run with a kernel library alone in its folder (see tests/CMakeLists.txt).
TEST_F(MediaLibraryTest, WithoutTheLibraryPlayersFailAndTheRestGoesOn) {
    if (std::filesystem::exists(kernel_folder() / "krnln-media.fnr"))
        GTEST_SKIP() << "runs only on a kernel library without the media library beside it";
    auto media = window->find<rt::MediaPlayer>("media");
    program_dir.write("data/song.mp3", "not looked at");
    media.set_title_card("歌"_gbk, "");
    media.set_url(rt::program_directory() + "\\data\\song.mp3");
    EXPECT_TRUE(media.failed());
    EXPECT_EQ(failures, 1) << "the failure is said once";
    media.play();
    EXPECT_FALSE(media.playing());
    EXPECT_FALSE(media.title_card_shown());
    media.stop();
    media.set_url("");
    EXPECT_FALSE(media.failed()) << "an empty address clears the failure";

    rt::testing::click(window->control("button"));
    rt::testing::click(window->control("button"));
    EXPECT_EQ(clicks, 2) << "a silent button still clicks";

    rt::speech::read_aloud("你好"_gbk);
    EXPECT_EQ(rt::speech::state(), rt::speech::ReadingState::Idle);
    rt::speech::stop();
    EXPECT_EQ(rt::testing::speech_samples_played(), 0);
}

} // namespace
