// Unscrambling speed and filling the content list from a 1,000-row catalog.
#include "build_settings.h"
#include "catalog/catalog_format.h"
#include "catalog/catalog_state.h"
#include "catalog/content_list.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "shell/layouts.h"
#include "shell/main_window.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

std::vector<std::string> row_names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(rt::utf8_to_gbk("故事") + std::to_string(i) + ".swf");
    return names;
}

void BM_UnscrambleCatalog(benchmark::State& state) {
    // Packing happens before the timed loop, so only the unscrambling is measured. The key must be
    // the one used to unscramble below.
    std::string stored = catalog::pack_catalog(row_names(static_cast<int>(state.range(0))),
                                               build_settings::catalog_key);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            catalog::unscramble_catalog_text(stored, build_settings::catalog_key));
    // Throughput is counted in stored, still scrambled bytes, not in the length of the resulting
    // text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stored.size()));
}
BENCHMARK(BM_UnscrambleCatalog)->Arg(1000)->Arg(50000);

void BM_FillListFrom1000RowCatalog(benchmark::State& state) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "lanmei-bench-fill";
    // Leftovers of an interrupted run would change which files are found, so the folder starts
    // empty.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    std::vector<std::string> names = row_names(1000);
    // The file on disk gets the UTF-8 form of the name, while the catalog keeps the GBK form.
    for (const std::string& name : names) // every file present locally
        std::ofstream(dir / "data" / rt::gbk_to_utf8(name)) << std::string(400, 'x');
    std::ofstream(dir / "data" / "list.ini", std::ios::binary)
        << catalog::pack_catalog(names, build_settings::catalog_key);

    // The list path set below is relative to the program directory, so the temporary folder must
    // take that place before the first fill.
    rt::testing::set_program_directory(dir.string());
    // Clears what an earlier benchmark left in the catalog state; it has to come before
    // current_list_path is set, or the path could be lost.
    catalog::reset_catalog_state();
    auto window = std::make_unique<rt::Window>(shell::main_window_layout());
    shell::set_main_window(window.get());
    window->show();
    catalog::catalog_state().current_list_path = "\\data\\list.ini";
    for (auto _ : state)
        catalog::fill_list_from_catalog();
    // Each iteration fills all 1,000 rows, so the report gives rows per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
    // The shell holds a plain pointer, so it is cleared before the window is destroyed.
    shell::set_main_window(nullptr);
    window.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FillListFrom1000RowCatalog)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The application has to exist before the fill benchmark creates its window.
    rt::init_application();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
