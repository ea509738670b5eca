// The program a test update delivers: it records where and as which process it started, and
// how many processes of its name are running, in "started.txt" beside itself. It ends with 0
// only where a test expects a start ("start-expected" beside it): should a check wrongly let
// it replace a test program that expects a refusal, that test fails instead of passing.
#include "runtime/processes.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>

int main() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> names = rt::running_executable_names();
    auto copies = std::count(names.begin(), names.end(), self.filename().string());
    std::ofstream marker(self.parent_path() / "started.txt");
    marker << "pid " << getpid() << "\nexe " << self.string() << "\ncopies " << copies
           << "\nstarted_ms " << now.tv_sec * 1000 + now.tv_nsec / 1000000 << "\n";
    if (!std::filesystem::exists(self.parent_path() / "start-expected")) {
        std::fprintf(stderr, "update payload: started where no test expected a start\n");
        return 99;
    }
    return marker ? 0 : 1;
}
