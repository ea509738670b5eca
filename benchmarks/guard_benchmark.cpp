// A meter report and a question of today's seconds through the parents' guard, as the program
// makes them: the guard's own program on a fixed clock (the test build's, whose bound on
// requests a second is lifted, so that the round trip itself is measured) started in a
// temporary folder, one client on its socket. Prints requests per second and the median and
// 99th percentile of each request's round trip.
//   build/bin/guard_benchmark build/bin/guard_with_test_clock
#include "runtime/local_socket.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

void measure(rt::LocalLineClient& client, const char* label, const std::string& request,
             int count) {
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(count));
    const auto start = clock_type::now();
    for (int i = 0; i < count; ++i) {
        const auto before = clock_type::now();
        if (!client.ask(request, 2000)) {
            std::fprintf(stderr, "the guard did not answer\n");
            std::exit(1);
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(clock_type::now() - before).count());
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    std::sort(micros.begin(), micros.end());
    std::printf("%-28s %8.0f requests/s   p50 %6.1f us   p99 %6.1f us\n", label, count / seconds,
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: guard_benchmark GUARD_WITH_TEST_CLOCK\n");
        return 2;
    }
    char pattern[] = "/tmp/guard-benchmark-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::create_directory(folder / "state");
    fs::permissions(folder / "state", fs::perms::owner_all);
    const std::string socket = (folder / "guard.sock").string();
    const std::string clocks = (folder / "clocks").string();
    std::FILE* clock_file = std::fopen(clocks.c_str(), "w");
    std::fprintf(clock_file, "1797242400 28800 50000000 40000000 boot\n");
    std::fclose(clock_file);
    const pid_t guard = fork();
    if (guard == 0) {
        execl(argv[1], "guard_with_test_clock", "--clock", clocks.c_str(), "--state",
              (folder / "state").c_str(), "--socket", socket.c_str(), static_cast<char*>(nullptr));
        _exit(101);
    }
    while (!fs::exists(socket))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    rt::LocalLineClient client(socket);
    client.ask("LANMEI-GUARD 2", 2000);
    // A budget on the category, so that every report reads today's seconds from the record.
    client.ask("UNLOCK 393037313834", 20000);
    client.ask("PASSWORD 323436383130", 20000);
    client.ask("SAVE 6275646765742e313d3630300a", 2000); // budget.1=600
    client.ask("PLAY 1 e5b08fe7868a2e747874", 2000);
    measure(client, "meter report (REPORT)", "REPORT playing", 5000);
    measure(client, "today's seconds (TODAY)", "TODAY", 5000);

    kill(guard, SIGTERM);
    waitpid(guard, nullptr, 0);
    fs::remove_all(folder);
    return 0;
}
