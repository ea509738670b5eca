// A play request and a meter report through the parents' guard, as the program makes them:
// the guard started in a temporary folder, one client on its socket. Prints requests per
// second and the median and 99th percentile of each request's round trip.
//   build/bin/guard_benchmark build/bin/lanmei-guard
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
        std::fprintf(stderr, "usage: guard_benchmark LANMEI_GUARD\n");
        return 2;
    }
    char pattern[] = "/tmp/guard-benchmark-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::create_directory(folder / "state");
    fs::permissions(folder / "state", fs::perms::owner_all);
    const std::string socket = (folder / "guard.sock").string();
    const pid_t guard = fork();
    if (guard == 0) {
        execl(argv[1], "lanmei-guard", "--state", (folder / "state").c_str(), "--socket",
              socket.c_str(), static_cast<char*>(nullptr));
        _exit(101);
    }
    while (!fs::exists(socket))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    rt::LocalLineClient client(socket);
    client.ask("LANMEI-GUARD 1", 2000);
    // A budget on the category, so that every decision reads today's seconds from the record.
    client.ask("UNLOCK 393037313834", 2000);
    client.ask("SET budget.1 363030", 2000);
    measure(client, "play request (PLAY)", "PLAY 1 e5b08fe7868a2e747874", 5000);
    measure(client, "meter report (REPORT)", "REPORT playing", 5000);

    kill(guard, SIGTERM);
    waitpid(guard, nullptr, 0);
    fs::remove_all(folder);
    return 0;
}
