// What the play record costs on the GUI thread: one play event (the entry before it ends, the
// new one is written), and opening the parents' page over a year of records (chart, today's
// total, the latest entries, the budget line). Run with QT_QPA_PLATFORM=offscreen.
#include "parental/parents_page.h"
#include "parental/play_budget.h"
#include "parental/play_gate.h"
#include "parental/play_meter.h"
#include "parental/play_record.h"
#include "parental/play_time_state.h"
#include "runtime/clock.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/layouts.h"
#include "shell/main_window.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

using namespace rt::literals;

const rt::LocalDateTime benchmark_day{2026, 12, 14, 18, 0, 0, 0};

// A year of a busy child: 40 entries a day over 365 days, written in one transaction.
void write_a_year() {
    const std::string path = rt::native_path(parental::play_record_path());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    parental::close_play_record();
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS plays(id INTEGER PRIMARY KEY, start INTEGER NOT NULL,"
                 " seconds INTEGER NOT NULL DEFAULT 0, category INTEGER NOT NULL,"
                 " name TEXT NOT NULL, outcome INTEGER NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS plays_by_start ON plays(start);"
                 "CREATE TABLE IF NOT EXISTS grants(day INTEGER NOT NULL, category INTEGER NOT "
                 "NULL, minutes INTEGER NOT NULL);"
                 "PRAGMA user_version = 2;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO plays(start, seconds, category, name, outcome)"
                       " VALUES(?, ?, ?, ?, ?);",
                       -1, &insert, nullptr);
    const std::int64_t today = rt::seconds_since_1970(benchmark_day) - 18 * 3600;
    for (int day = 0; day < 365; ++day)
        for (int entry = 0; entry < 40; ++entry) {
            sqlite3_bind_int64(insert, 1, today - day * 86400 + 8 * 3600 + entry * 600);
            sqlite3_bind_int64(insert, 2, 240);
            sqlite3_bind_int(insert, 3, 1 + entry % 16);
            sqlite3_bind_text(insert, 4, "小熊找蜂蜜.swf", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 5, entry % 9 == 0 ? 4 : 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_RecordPlayEvent(benchmark::State& state) {
    int entry = 0;
    for (auto _ : state)
        parental::start_meter(1 + entry++ % 15, "小熊找蜂蜜.swf"_gbk, false);
}
BENCHMARK(BM_RecordPlayEvent)->Unit(benchmark::kMicrosecond);



void BM_OpenParentsPageWithAYearOfRecords(benchmark::State& state) {
    parental::close_play_record();
    write_a_year();
    for (auto _ : state) {
        parental::refresh_parents_page();
        rt::process_pending_events();
    }
}
BENCHMARK(BM_OpenParentsPageWithAYearOfRecords)->Unit(benchmark::kMillisecond);

// One play request through the gate over a year of records, with a budget on its category so
// that today's seconds are read: what the program decides before every entry.
void BM_DecidePlayRequest(benchmark::State& state) {
    parental::close_play_record();
    for (const char* tail : {"", "-wal", "-shm"})
        rt::delete_file(parental::play_record_path() + tail);
    write_a_year();
    shell::main_window().control(parental::budget_box_name(1)).set_text("600");
    for (auto _ : state)
        benchmark::DoNotOptimize(parental::decide_play(1, "小熊找蜂蜜.swf"_gbk));
    shell::main_window().control(parental::budget_box_name(1)).set_text("0");
}
BENCHMARK(BM_DecidePlayRequest)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const std::string directory = rt::make_private_temp_directory();
    rt::testing::set_program_directory(directory);
    rt::testing::set_local_clock(benchmark_day);
    rt::init_application();
    parental::reset_play_time_state();
    auto window = std::make_unique<rt::Window>(shell::main_window_layout());
    shell::set_main_window(window.get());
    window->show();
    rt::process_pending_events();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    parental::close_play_record();
    shell::set_main_window(nullptr);
    window.reset();
    rt::remove_directory_tree(directory);
    return 0;
}
