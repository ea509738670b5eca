// Ends a child process the test started on every way out of the test, failed assertions
// included.
#pragma once

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>

namespace testsupport {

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
