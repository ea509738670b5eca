/*
 * Sums the expected and written bytes of the download records on a timer tick and shows them as a
 * percentage bar. watch_downloads starts the ticking; a look that finds no tasks and no failure
 * message still counting down stops it with interval 0. A changed failure count puts up the
 * message for a limited number of looks.
 */
#include "download_progress.h"

#include "net/downloads.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

namespace playback {
namespace {

using namespace rt::literals;

constexpr int look_interval_ms = 500;
// How many looks the word of a failure stays.
constexpr int failure_shown_looks = 16;

int failures_seen = 0;
int failure_looks_left = 0;

} // namespace

void watch_downloads() {
    shell::main_window().find<rt::Timer>("时钟5"_gbk).set_interval_ms(look_interval_ms);
}

void show_download_progress() {
    rt::Window& window = shell::main_window();
    auto line = window.find<rt::RangeControl>("进度条2"_gbk);
    rt::Control word = window.control("标签17"_gbk);

    if (net::download_failures() != failures_seen) {
        failures_seen = net::download_failures();
        failure_looks_left = failure_shown_looks;
        word.set_text("有节目没有下载完，下次播放时会再下载"_gbk);
    }
    if (failure_looks_left > 0 && --failure_looks_left == 0)
        word.set_text("");

    std::int64_t expected = 0, written = 0;
    for (const net::DownloadRecord& record : net::download_tasks()) {
        // A record without a positive size stays out of both sums, since its share cannot be
        // computed.
        if (record.expected_size <= 0)
            continue;
        expected += record.expected_size;
        const std::string part = record.directory + record.file_name + ".tmp";
        // State 4 counts as whole; otherwise the size of the .tmp file is the progress. With 300
        // of 400 bytes written the bar stands at 75.
        written += record.state == 4 ? record.expected_size
                                     : (rt::file_exists(part) ? rt::file_size(part) : 0);
    }
    const bool running = !net::download_tasks().empty();
    line.set_visible(running);
    if (expected > 0)
        line.set_position(static_cast<int>(std::min<std::int64_t>(written * 100 / expected, 100)));
    else
        line.set_position(0);
    word.set_visible(!word.text().empty());
    if (!running && failure_looks_left == 0)
        window.find<rt::Timer>("时钟5"_gbk).set_interval_ms(0); // nothing left to watch
}

void bind_download_progress(rt::Window& window) {
    // Taking the present count as seen keeps earlier failures from being announced at the first
    // look.
    failures_seen = net::download_failures();
    failure_looks_left = 0;
    window.bind("时钟5"_gbk, rt::ControlEvent::Tick, show_download_progress);
}

} // namespace playback
