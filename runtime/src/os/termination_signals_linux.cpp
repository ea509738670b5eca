// Termination signals through a self-pipe: the handler only writes a byte, the GUI thread reads.
#include "termination_signals.h"

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace rt::os {
namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler; a full pipe already says enough.
    [[maybe_unused]] ssize_t written = write(signal_pipe[1], &byte, 1);
}

} // namespace

int catch_termination_signals() {
    if (signal_pipe[0] >= 0)
        return signal_pipe[0];
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal_number, &action, nullptr);
    return signal_pipe[0];
}

void drain_termination_signals(int descriptor) {
    char bytes[64];
    while (read(descriptor, bytes, sizeof bytes) > 0) {
    }
}

} // namespace rt::os
