// Downloads one address with start_download and waits for it; prints the seconds taken.
//   download_benchmark ADDRESS TARGET_DIRECTORY FILE_NAME
#include "net/downloads.h"
#include "runtime/events.h"
#include "runtime/files.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: download_benchmark ADDRESS TARGET_DIRECTORY FILE_NAME\n");
        return 2;
    }
    rt::init_application();
    auto started = std::chrono::steady_clock::now();
    net::start_download(argv[1], rt::program_path(argv[2]), argv[3]);
    // Handle window events (the download's own among them) without spinning.
    while (!net::download_tasks().empty())
        rt::PumpingWait().wait(20);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("%.3f\n", took.count());
    return 0;
}
