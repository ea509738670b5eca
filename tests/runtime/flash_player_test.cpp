// The Flash player shows a real movie: the stage gets drawn and moves. Runs on a real display
// (the test script starts Xvfb); Qt's offscreen platform cannot show web content.
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testsupport::wait_until;

class FlashPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (Xvfb)";
        rt::testing::set_program_directory(program_dir.native());
        rt::WindowSpec spec;
        spec.name = "test";
        spec.width = 400;
        spec.height = 300;
        rt::ControlSpec flash;
        flash.name = "flash";
        flash.kind = rt::ControlKind::FlashPlayer;
        flash.width = 400;
        flash.height = 300;
        spec.controls = {flash};
        window = std::make_unique<rt::Window>(spec);
        window->show();
    }
    void TearDown() override {
        window.reset();
        rt::testing::set_program_directory(std::nullopt);
    }
    QImage grab() {
        std::string png = (program_dir.path() / "grab.png").string();
        window->save_screenshot(png);
        return QImage(QString::fromStdString(png));
    }
    static bool drawn(const QImage& image) {
        int coloured = 0;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                coloured += qGray(image.pixel(x, y)) > 40;
        return coloured > 100;
    }
    // Whether the Flash runtime's own panel shows: its error panel is a red to orange gradient,
    // its message panel its blue; the stage itself is black.
    static bool runtime_panel_shown(const QImage& image) {
        int panel = 0;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) {
                const QColor c = image.pixelColor(x, y);
                const bool error_gradient = c.red() > 200 && c.green() < 190 && c.blue() < 100;
                const bool message_blue = std::abs(c.red() - 0x37) < 20 &&
                                          std::abs(c.green() - 0x52) < 20 &&
                                          std::abs(c.blue() - 0x8c) < 20;
                panel += error_gradient || message_blue;
            }
        return panel > 100;
    }
    testsupport::TempDir program_dir;
    std::unique_ptr<rt::Window> window;
};

TEST_F(FlashPlayerTest, OpeningAnimationDrawsAndMoves) {
    std::filesystem::copy_file(std::filesystem::path(LANMEI_BIN_DIR) / "ks.swf",
                               program_dir.path() / "ks.swf");
    auto flash = window->find<rt::FlashPlayer>("flash");
    int failures = 0;
    window->bind("flash", rt::ControlEvent::Failed, [&] { ++failures; });
    flash.set_movie(rt::program_directory() + "\\ks.swf");
    flash.play();
    ASSERT_TRUE(wait_until([&] { return drawn(grab()); }, 30000)) << "the stage stayed blank";
    QImage first = grab();
    EXPECT_TRUE(wait_until([&] { return grab() != first; }, 5000)) << "the movie did not move";
    // A movie that loaded is never said to have failed, however long it plays.
    wait_until([] { return false; }, 13000);
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(flash.failed());
}

// A movie the Flash runtime cannot read (here an error page saved under the movie's name) says
// so once.
TEST_F(FlashPlayerTest, ADamagedMovieRaisesFailed) {
    testsupport::write_bytes(program_dir.path() / "damaged.swf",
                             "<html><body>502 Bad Gateway</body></html>" + std::string(3000, ' '));
    auto flash = window->find<rt::FlashPlayer>("flash");
    int failures = 0;
    window->bind("flash", rt::ControlEvent::Failed, [&] { ++failures; });
    flash.set_movie(rt::program_directory() + "\\damaged.swf");
    EXPECT_TRUE(wait_until([&] { return failures > 0; }, 30000));
    EXPECT_TRUE(flash.failed());
    EXPECT_TRUE(wait_until([&] { return !drawn(grab()); }, 5000))
        << "the Flash runtime's own error panel stayed";
    EXPECT_EQ(failures, 1);
}

// Whatever makes the Flash runtime give up, its own English panel never shows, from the moment
// the movie is set until the failure is raised, and after it.
TEST_F(FlashPlayerTest, TheRuntimesErrorPanelNeverShows) {
    testsupport::write_bytes(program_dir.path() / "damaged.swf",
                             "<html><body>502 Bad Gateway</body></html>" + std::string(3000, ' '));
    const std::string broken_movies[] = {
        rt::program_directory() + "\\damaged.swf",
        "http://127.0.0.1:1/refused.swf", // nothing listens there: the fetch fails
    };
    auto flash = window->find<rt::FlashPlayer>("flash");
    int failures = 0;
    window->bind("flash", rt::ControlEvent::Failed, [&] { ++failures; });
    for (const std::string& movie : broken_movies) {
        SCOPED_TRACE(movie);
        const int failures_before = failures;
        flash.set_movie(movie);
        int shown_frames = 0;
        int looks = 0;
        ASSERT_TRUE(wait_until(
            [&] {
                ++looks;
                shown_frames += runtime_panel_shown(grab());
                return failures > failures_before;
            },
            40000));
        // Some frames after the failure too: the panel would stay until the stage is emptied.
        for (int i = 0; i < 10; ++i)
            shown_frames += runtime_panel_shown(grab());
        EXPECT_GT(looks, 3) << "too few looks to have seen a panel";
        EXPECT_EQ(shown_frames, 0) << "the Flash runtime's panel showed";
    }
}

TEST_F(FlashPlayerTest, AnotherMovieReplacesThePlayingOneAndAMissingOneEmptiesTheStage) {
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(LANMEI_BIN_DIR) / "ks.swf", program_dir.path() / "ks.swf");
    fs::copy_file(fs::path(LANMEI_DEMO_LIBRARY) / "lmwz" / fs::u8path("数蓝莓.swf"),
                  program_dir.path() / "game.swf");
    auto flash = window->find<rt::FlashPlayer>("flash");
    flash.set_movie(rt::program_directory() + "\\ks.swf");
    ASSERT_TRUE(wait_until([&] { return drawn(grab()); }, 30000)) << "the stage stayed blank";

    // The play routine empties the player before each entry: the stage goes black.
    flash.set_movie("1.swf");
    EXPECT_TRUE(wait_until([&] { return !drawn(grab()); }, 10000)) << "the movie stayed";
    flash.set_movie(rt::program_directory() + "\\game.swf");
    EXPECT_EQ(flash.movie(), rt::program_directory() + "\\game.swf");
    EXPECT_TRUE(wait_until([&] { return drawn(grab()); }, 30000)) << "the game did not show";
    // A movie straight after another, without emptying in between.
    flash.set_movie(rt::program_directory() + "\\ks.swf");
    QImage before = grab();
    EXPECT_TRUE(wait_until([&] { return drawn(grab()) && grab() != before; }, 30000));
}

// Put away (hidden and emptied) the player lets its stage go, and with it the Flash runtime's
// process; emptied and given the next movie in the same turn, as the play routine does between
// two movies, it keeps the stage. Either way the next movie shows.
TEST_F(FlashPlayerTest, APutAwayPlayerLetsItsStageGoAndTheNextMovieShows) {
    std::filesystem::copy_file(std::filesystem::path(LANMEI_BIN_DIR) / "ks.swf",
                               program_dir.path() / "ks.swf");
    const std::string movie = rt::program_directory() + "\\ks.swf";
    auto flash = window->find<rt::FlashPlayer>("flash");
    flash.set_movie(movie);
    ASSERT_TRUE(wait_until([&] { return drawn(grab()); }, 30000)) << "the stage stayed blank";

    flash.hide();
    flash.set_movie("1.swf");
    flash.show();
    flash.set_movie(movie);
    rt::process_pending_events();
    EXPECT_TRUE(flash.holds_stage()) << "a movie straight after emptying lost the stage";

    flash.hide();
    flash.set_movie("1.swf");
    EXPECT_TRUE(wait_until([&] { return !flash.holds_stage(); }, 5000));
    flash.show();
    flash.set_movie(movie);
    EXPECT_TRUE(flash.holds_stage() || wait_until([&] { return flash.holds_stage(); }, 30000));
    EXPECT_TRUE(wait_until([&] { return drawn(grab()); }, 30000)) << "the next movie did not show";
}

// A poster of the movie's first frame stands in the player's place from the moment its own
// movie is set until the Flash runtime has drawn the movie; another movie of the same name, or
// one from the service, gets none.
TEST_F(FlashPlayerTest, APosterStandsInForItsOwnMovieUntilTheMovieIsDrawn) {
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(LANMEI_BIN_DIR) / "ks.swf", program_dir.path() / "ks.swf");
    QFile movie_file(QString::fromStdString((program_dir.path() / "ks.swf").string()));
    ASSERT_TRUE(movie_file.open(QIODevice::ReadOnly));
    const QByteArray movie = movie_file.readAll();
    const std::string sha256 =
        QCryptographicHash::hash(movie, QCryptographicHash::Sha256).toHex().toStdString();
    // A magenta poster, which no frame of the movie is.
    QImage magenta(55, 40, QImage::Format_RGB32);
    magenta.fill(QColor(255, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(magenta.save(&buffer, "PNG"));
    auto magenta_at_centre = [this] {
        QImage image = grab();
        return image.pixelColor(image.width() / 2, image.height() / 2) == QColor(255, 0, 255);
    };

    auto flash = window->find<rt::FlashPlayer>("flash");
    flash.set_poster(std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                     sha256);
    flash.set_movie(rt::program_directory() + "\\ks.swf");
    EXPECT_TRUE(flash.poster_shown());
    EXPECT_TRUE(magenta_at_centre()) << "the poster is not in the player's place";
    ASSERT_TRUE(wait_until([&] { return !flash.poster_shown(); }, 30000)) << "the poster stayed";
    EXPECT_TRUE(drawn(grab()));
    EXPECT_FALSE(magenta_at_centre());

    // The same name with other bytes: the service put another movie there.
    testsupport::write_bytes(program_dir.path() / "other.swf", movie.toStdString() + "x");
    flash.set_movie(rt::program_directory() + "\\other.swf");
    EXPECT_FALSE(flash.poster_shown());
    flash.set_movie("http://127.0.0.1:9/ks.swf");
    EXPECT_FALSE(flash.poster_shown());

    // Its own movie again, on the stage already started: the poster stands in once more and
    // goes when that movie, not an earlier one, has drawn.
    flash.set_movie(rt::program_directory() + "\\ks.swf");
    EXPECT_TRUE(flash.poster_shown());
    ASSERT_TRUE(wait_until([&] { return !flash.poster_shown(); }, 30000))
        << "the poster stayed on the started stage";
    EXPECT_FALSE(magenta_at_centre());
}

TEST_F(FlashPlayerTest, MissingMovieLeavesThePlayerBlank) {
    auto flash = window->find<rt::FlashPlayer>("flash");
    flash.set_movie(rt::program_directory() + "\\1.swf");
    flash.play();
    QCoreApplication::processEvents();
    EXPECT_FALSE(drawn(grab()));
}

} // namespace
