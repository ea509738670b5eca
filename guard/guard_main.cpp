// lanmei-guard [--state DIR] [--socket PATH]: the parents' guard as a system service.
// lanmei-guard --reset-password [--state DIR]: an administrator sets the default password again.
#include "build_settings.h"
#include "guard_core.h"
#include "guard_server.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The signal handler sets this and the serve loop reads it at each turn; the handler does nothing
// else, as little more is allowed inside one.
std::atomic<bool> stop_requested{false};

void on_stop_signal(int) {
    stop_requested = true;
}

// Returns 2, so that a wrong command line can be told from a failed run, which returns 1.
int usage() {
    std::fprintf(stderr, "usage: lanmei-guard [--state DIR] [--socket PATH] [--reset-password]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string state_dir = build_settings::guard_state_dir;
    std::string socket_path = build_settings::guard_socket;
    bool reset_password = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // A "--state" or "--socket" that comes last has no value to take and ends in the usage
        // text.
        if (option == "--reset-password")
            reset_password = true;
        else if ((option == "--state" || option == "--socket") && i + 1 < argc)
            (option == "--state" ? state_dir : socket_path) = argv[++i];
        else
            return usage();
    }

    if (reset_password) {
        if (geteuid() != 0) {
            std::fprintf(stderr, "lanmei-guard: only an administrator may reset the password\n");
            return 1;
        }
        if (!guard::GuardCore::reset_password(state_dir)) {
            std::fprintf(stderr, "lanmei-guard: the settings in %s could not be written\n",
                         state_dir.c_str());
            return 1;
        }
        std::printf("The parents' password is the default again; the settings panel will say "
                    "so when it is next opened.\n");
        return 0;
    }

    // Everything the guard writes is its own user's alone.
    umask(077);
    // The result is ignored because the folder already exists on later runs; the stat below
    // decides whether it will do.
    mkdir(state_dir.c_str(), 0700);
    struct stat folder {};
    // Any right for the group or others stops the start: mode 0750 & 077 leaves 050, while 0700
    // leaves 0.
    if (stat(state_dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != geteuid() || (folder.st_mode & 077) != 0) {
        std::fprintf(stderr,
                     "lanmei-guard: %s must be a folder of this user's that no one else may "
                     "enter\n",
                     state_dir.c_str());
        return 1;
    }

    // Zeroed flags mean no SA_RESTART, so a stop signal also cuts a waiting call short.
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Built only after the umask and the folder check, since the core keeps its settings and
    // record in that folder.
    guard::GuardCore core(state_dir, guard::system_clock(),
                          build_settings::default_parental_password);
    if (!guard::serve(core, socket_path, guard::ServerLimits{}, stop_requested)) {
        std::fprintf(stderr, "lanmei-guard: cannot listen on %s: %s\n", socket_path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
