// Walks a folder tree for a name part with the program's file searcher, ROUNDS times, while a
// 10 ms window timer ticks on the GUI thread. Prints one line per round:
//   <walk ms> <matches> <timer ticks during the walk> <longest gap between ticks, ms>
//   search_benchmark FOLDER PART ROUNDS
#include "catalog/file_searcher.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: search_benchmark FOLDER PART ROUNDS\n");
        return 2;
    }
    rt::init_application();
    const std::string folder = rt::program_path(argv[1]) + "\\";
    const int rounds = std::atoi(argv[3]);

    rt::WindowSpec spec;
    spec.name = "benchmark";
    spec.width = 200;
    spec.height = 100;
    rt::Window window(spec);
    constexpr int tick_interval_ms = 10;
    int ticks = 0;
    Clock::time_point last_tick;
    double longest_gap_ms = 0;
    window.set_window_timer(1, tick_interval_ms, [&] {
        Clock::time_point now = Clock::now();
        if (ticks > 0)
            longest_gap_ms = std::max(longest_gap_ms, ms_between(last_tick, now));
        last_tick = now;
        ++ticks;
    });

    catalog::FileSearcher searcher;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<long> matches{0};
        rt::PumpingWait end_of_walk;
        auto finish = end_of_walk.finisher();
        ticks = 0;
        longest_gap_ms = 0;
        Clock::time_point started = Clock::now();
        Clock::time_point ended;
        searcher.start_file_search(
            argv[2], folder,
            [&](std::optional<std::string_view> path) {
                if (path) {
                    ++matches;
                    return;
                }
                ended = Clock::now();
                finish();
            },
            catalog::MatchMode::NameContains);
        if (!end_of_walk.wait(600000)) {
            std::fprintf(stderr, "the walk did not end\n");
            return 1;
        }
        std::printf("%.2f %ld %d %.1f\n", ms_between(started, ended), matches.load(), ticks,
                    longest_gap_ms);
    }
    return 0;
}
