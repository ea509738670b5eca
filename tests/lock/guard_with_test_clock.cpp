// The guard's own program on clocks a test sets: the first two arguments name a file that
// holds "UTC-seconds zone-offset boot-ms awake-ms boot-id", read at every look at a clock; the
// rest are the guard's own arguments. A test's minutes pass in a moment of real time, so the
// bound on requests a second (real seconds) is lifted; every other bound stays.
//   guard_with_test_clock --clock FILE [the guard's arguments]
#include "guard/guard_program.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Reading {
    lock::WallReading wall;
    std::int64_t boot_ms = 0;
    std::int64_t awake_ms = 0;
    std::string boot_id;
};

Reading read_clocks(const std::string& path) {
    Reading reading;
    std::ifstream file(path);
    file >> reading.wall.utc_seconds >> reading.wall.zone_offset_seconds >> reading.boot_ms >>
        reading.awake_ms >> reading.boot_id;
    return reading;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--clock") {
        std::fprintf(stderr, "usage: guard_with_test_clock --clock FILE [guard arguments]\n");
        return 2;
    }
    const std::string path = argv[2];
    const lock::LockClocks clocks{[path] { return read_clocks(path).wall; },
                                  [path] { return read_clocks(path).boot_ms; },
                                  [path] { return read_clocks(path).awake_ms; },
                                  [path] { return read_clocks(path).boot_id; }};
    std::vector<char*> arguments{argv[0]};
    for (int i = 3; i < argc; ++i)
        arguments.push_back(argv[i]);
    guard::ServerLimits limits;
    limits.requests_per_account_per_second = 1'000'000;
    return guard::run_guard(static_cast<int>(arguments.size()), arguments.data(), clocks, limits);
}
