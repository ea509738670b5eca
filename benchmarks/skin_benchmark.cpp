// What the skin costs at start-up, on a real main window (Qt's offscreen platform): loading the
// carried engine from memory, and attaching the carried skin until the window has painted
// itself once, against painting the unskinned window.
#include "app/startup.h"
#include "carried_skin.h"
#include "runtime/events.h"
#include "runtime/style.h"
#include "runtime/style_testing.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/layouts.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Shared by the benchmarks; main creates it before they run and resets it before returning, so it
// is not left to static destruction.
std::unique_ptr<rt::Window> main_window;

// Handling the pending events last puts repaints already queued into the same measured pass.
void paint_once() {
    using namespace rt::literals;
    benchmark::DoNotOptimize(rt::testing::control_picture(main_window->control("超级按钮1"_gbk)));
    benchmark::DoNotOptimize(rt::testing::control_picture(main_window->control("超级列表框1"_gbk)));
    rt::process_pending_events();
}

// Returns to the unskinned state: the engine goes first, then the style is set again, and the
// closing paint keeps that change's repainting out of the next timed pass.
void drop_the_skin() {
    app::testing::unload_skin_engine();
    lanmei_style_begin();
    lanmei_style_apply();
    paint_once();
}

void BM_LoadEngineFromMemory(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::load_skin_engine());
        // Unloading is untimed, but must happen in each pass so that the next one starts without a
        // loaded engine.
        state.PauseTiming();
        app::testing::unload_skin_engine();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadEngineFromMemory)->Unit(benchmark::kMillisecond);

void BM_PaintUnskinned(benchmark::State& state) {
    // Runs before timing starts, so the figure does not depend on which benchmarks ran earlier.
    drop_the_skin();
    for (auto _ : state)
        paint_once();
}
BENCHMARK(BM_PaintUnskinned)->Unit(benchmark::kMillisecond);

void BM_LoadAttachAndPaintSkinned(benchmark::State& state) {
    for (auto _ : state) {
        app::load_skin_engine();
        app::attach_skin(skin::carried_skin_resource());
        paint_once();
        state.PauseTiming();
        // Without this untimed reset, later passes would begin with the skin already attached.
        drop_the_skin();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAttachAndPaintSkinned)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    rt::init_application();
    main_window = std::make_unique<rt::Window>(shell::main_window_layout());
    main_window->show();
    // Handles the events queued by showing the window, so they do not fall into the first
    // measurement.
    rt::process_pending_events();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    main_window.reset();
    return 0;
}
