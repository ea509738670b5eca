/*
 * Draws integers from one shared Mersenne Twister, whose fixed starting seed repeats each run
 * until it is reseeded from the clock.
 */
#include "runtime/random.h"

#include <chrono>
#include <random>

namespace rt {
namespace {
std::mt19937& generator() {
    static std::mt19937 engine(5489u);
    return engine;
}
} // namespace

void seed_random_from_clock() {
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count() ^
                 std::chrono::system_clock::now().time_since_epoch().count();
    generator().seed(static_cast<std::mt19937::result_type>(ticks));
}

int random_between(int low, int high) {
    // The distribution requires low <= high; a reversed range consumes no draw.
    if (high < low)
        return low;
    return std::uniform_int_distribution<int>(low, high)(generator());
}

} // namespace rt
