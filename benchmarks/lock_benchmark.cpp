// What the lock's core costs over a year of a busy child's record (40 entries a day), as the
// program's own home runs it: one play request with a budget on its category (today's seconds
// read), one meter report, and the parents' page's questions (14 days, the latest 50 rows).
#include "lock/lock_core.h"
#include "lock/lock_words.h"
#include "lock/program_store.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sqlite3.h>

namespace {

// Monday 14 December 2026, 18:00 local time.
constexpr std::int64_t benchmark_local = 1'797'271'200;
constexpr std::uint32_t child = 1000;

struct Clocks {
    std::int64_t utc = benchmark_local;
    std::int64_t awake_ms = 1'000'000;
} clocks;

// A year of a busy child, written in one transaction in the record's own schema.
void write_a_year(const std::string& record) {
    {
        lock::LockRecord made(record, child, [] { return benchmark_local; });
        made.insert_play(child, benchmark_local, 1, "a", lock::Outcome::Played);
    }
    sqlite3* db = nullptr;
    sqlite3_open(record.c_str(), &db);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO plays(start, seconds, category, name, outcome, account)"
                       " VALUES(?, ?, ?, ?, ?, ?);",
                       -1, &insert, nullptr);
    const std::int64_t today = benchmark_local - 18 * 3600;
    for (int day = 0; day < 365; ++day)
        for (int entry = 0; entry < 40; ++entry) {
            sqlite3_bind_int64(insert, 1, today - day * 86400 + 8 * 3600 + entry * 600);
            sqlite3_bind_int64(insert, 2, 240);
            sqlite3_bind_int(insert, 3, 1 + entry % 16);
            sqlite3_bind_text(insert, 4, "小熊找蜂蜜.swf", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 5, entry % 9 == 0 ? 4 : 0);
            sqlite3_bind_int64(insert, 6, child);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Home {
    std::filesystem::path folder;
    std::unique_ptr<lock::LockCore> core;
    lock::ConnectionId child_connection = 0, parent_connection = 0;
};

Home& home() {
    static Home made = [] {
        Home home;
        char pattern[] = "/tmp/lock-benchmark-XXXXXX";
        home.folder = mkdtemp(pattern);
        write_a_year((home.folder / "播放记录.db").string());
        const lock::LockClocks lock_clocks{
            [] {
                return lock::WallReading{clocks.utc, 0};
            },
            // The boot clock goes on with the wall clock.
            [] { return clocks.awake_ms + (clocks.utc - benchmark_local) * 1000; },
            [] { return clocks.awake_ms; }, [] { return std::string("boot"); }};
        lock::LockConfig config;
        config.default_password = "907184";
        config.default_password_form = "907184";
        config.tally_account = child;
        home.core = std::make_unique<lock::LockCore>(
            std::make_unique<lock::ProgramStore>(home.folder.string(), child, "907184",
                                                 [] { return clocks.utc; }),
            lock::LockTime(lock_clocks, false), config);
        home.child_connection = home.core->open_connection(child);
        home.parent_connection = home.core->open_connection(child);
        for (lock::ConnectionId connection : {home.child_connection, home.parent_connection})
            home.core->ask(connection, "LANMEI-GUARD 2");
        home.core->ask(home.parent_connection, "UNLOCK " + lock::words_hex("907184"));
        home.core->ask(home.parent_connection, "PASSWORD " + lock::words_hex("246810"));
        home.core->ask(home.parent_connection, "SAVE " + lock::words_hex("budget.1=600\n"));
        return home;
    }();
    return made;
}

void BM_PlayRequestWithABudget(benchmark::State& state) {
    Home& lock_home = home();
    const std::string request = "PLAY 1 " + lock::words_hex("小熊找蜂蜜.swf");
    for (auto _ : state) {
        // A busy child's day: forty entries, so that a day's rows stay as many as a year's.
        clocks.awake_ms += 1000;
        clocks.utc += 86400 / 40;
        benchmark::DoNotOptimize(lock_home.core->ask(lock_home.child_connection, request));
    }
}
BENCHMARK(BM_PlayRequestWithABudget)->Unit(benchmark::kMicrosecond);

void BM_MeterReport(benchmark::State& state) {
    Home& lock_home = home();
    lock_home.core->ask(lock_home.child_connection, "PLAY 2 " + lock::words_hex("歌.mp3"));
    for (auto _ : state) {
        clocks.awake_ms += 2000;
        benchmark::DoNotOptimize(lock_home.core->ask(lock_home.child_connection, "REPORT playing"));
    }
}
BENCHMARK(BM_MeterReport)->Unit(benchmark::kMicrosecond);

void BM_ParentsPageQuestions(benchmark::State& state) {
    Home& lock_home = home();
    // The session of ten minutes is long over by the benchmarks' own clock.
    if (lock_home.core->ask(lock_home.parent_connection, "UNLOCK " + lock::words_hex("246810")) !=
        "OK")
        state.SkipWithError("the parent's session did not open");
    for (auto _ : state) {
        benchmark::DoNotOptimize(lock_home.core->ask(lock_home.parent_connection, "DAYS all 14"));
        benchmark::DoNotOptimize(lock_home.core->ask(lock_home.parent_connection, "ROWS all 0 50"));
    }
}
BENCHMARK(BM_ParentsPageQuestions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    home().core.reset();
    std::filesystem::remove_all(home().folder);
    return 0;
}
