// One verification of the stored parental password (argon2id, interactive limits).
#include "parental/password.h"

#include <benchmark/benchmark.h>

namespace {

void BM_VerifyParentalPassword(benchmark::State& state) {
    std::string stored = *parental::hash_password("907184");
    for (auto _ : state)
        benchmark::DoNotOptimize(parental::password_matches(stored, "907184"));
}
BENCHMARK(BM_VerifyParentalPassword)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
