// The Flash player's first frame, timed inside the program: from set_movie until the stage
// shows the movie, once with the browser engine cold (its start included) and then with it
// warm, for each of the demo library's movies in turn. Runs on a real display (Xvfb).
//   flash_first_frame DEMO_LIBRARY_FOLDER [ROUNDS]
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/window.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool wait_until(const std::function<bool()>& condition, int bound_ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < bound_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return condition();
}

// The stage shows colour: a blank page is white and an empty stage black, the movies are
// bright (mean HSL saturation of sampled points above 0.2, as the players benchmark counts).
bool colourful(const QImage& image) {
    double total = 0;
    int points = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7, ++points)
            total += QColor(image.pixel(x, y)).hslSaturationF();
    return points > 0 && total / points > 0.2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: flash_first_frame DEMO_LIBRARY_FOLDER [ROUNDS]\n");
        return 2;
    }
    const fs::path library = fs::path(argv[1]) / "lmwz";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    char folder_template[] = "/tmp/flash-first-frame-XXXXXX";
    const fs::path folder = mkdtemp(folder_template);
    std::vector<std::string> movies;
    for (const char* name :
         {"ks.swf", "小星星动画.swf", "数蓝莓.swf", "气球乐园.swf", "蓝莓跳跳.swf"}) {
        fs::copy_file(library / fs::u8path(name), folder / fs::u8path(name));
        movies.push_back(rt::utf8_to_gbk(name));
    }

    rt::init_application();
    rt::testing::set_program_directory(folder.string());
    rt::WindowSpec spec;
    spec.name = "flash";
    spec.width = 570;
    spec.height = 450;
    rt::ControlSpec stage;
    stage.name = "flash";
    stage.kind = rt::ControlKind::FlashPlayer;
    stage.width = 570;
    stage.height = 450;
    spec.controls = {stage};
    rt::Window window(spec);
    window.show();
    auto flash = window.find<rt::FlashPlayer>("flash");
    const std::string grab_path = (folder / "grab.png").string();
    auto grab = [&] {
        window.save_screenshot(grab_path);
        return QImage(QString::fromStdString(grab_path));
    };

    // Milliseconds from set_movie to the movie on the stage; -1 when it never came.
    auto first_frame_ms = [&](const std::string& movie) -> qint64 {
        flash.set_movie("1.swf"); // unloads what played
        wait_until([&] { return !colourful(grab()); }, 5000);
        QElapsedTimer elapsed;
        elapsed.start();
        flash.set_movie(rt::program_directory() + "\\" + movie);
        flash.play();
        return wait_until([&] { return colourful(grab()); }, 30000) ? elapsed.elapsed() : -1;
    };

    std::printf("cold engine, ks.swf: %lld ms\n",
                static_cast<long long>(first_frame_ms(movies.front())));
    std::vector<qint64> warm;
    for (int round = 0; round < rounds; ++round)
        for (const std::string& movie : movies)
            warm.push_back(first_frame_ms(movie));
    std::sort(warm.begin(), warm.end());
    std::printf("warm engine, %zu movies: median %lld ms (min %lld, max %lld)\n", warm.size(),
                static_cast<long long>(warm[warm.size() / 2]), static_cast<long long>(warm.front()),
                static_cast<long long>(warm.back()));
    fs::remove_all(folder);
    rt::end_process(0);
}
