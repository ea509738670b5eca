// One verification of the stored parental password (argon2id, interactive limits).
#include "lock/password.h"

#include <benchmark/benchmark.h>

namespace {

void BM_VerifyParentalPassword(benchmark::State& state) {
    std::string stored = *lock::hash_password("907184");
    for (auto _ : state)
        benchmark::DoNotOptimize(lock::password_matches(stored, "907184"));
}
BENCHMARK(BM_VerifyParentalPassword)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
