// Being asked to end from outside runs the program's own end, whichever signal asks.
#include "runtime/events.h"
#include "runtime/termination.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ended_by_handler = 7;

// In a child of its own: the application, the handler, then the signal from outside.
int exit_code_after(int signal_number) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        rt::init_application();
        rt::on_termination_request([] { _exit(ended_by_handler); });
        rt::post_to_gui([signal_number] { raise(signal_number); });
        alarm(20); // a handler that never runs must not hang the test
        rt::run_message_loop();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Termination, EverySignalThatAsksTheProgramToEndRunsItsEndSteps) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
        EXPECT_EQ(exit_code_after(signal_number), ended_by_handler) << strsignal(signal_number);
}

} // namespace
