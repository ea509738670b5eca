// Ending the child processes a test or benchmark started.
#pragma once

#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

namespace testsupport {

// Asks a child process to end with `signal`, waits for it up to `bound`, then kills it.
inline void end_child(pid_t pid, int signal, std::chrono::milliseconds bound) {
    kill(pid, signal);
    const auto give_up_at = std::chrono::steady_clock::now() + bound;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up_at) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Kills a child on every way out of the test, failed assertions included.
struct StopChild {
    pid_t pid;
    ~StopChild() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace testsupport
