#include "guard_program.h"

#include "build_settings.h"
#include "default_password_hash.h"
#include "guard_server.h"
#include "lock/guard_store.h"
#include "lock/lock_core.h"
#include "lock/lock_words.h"
#include "runtime/text.h"
#include "runtime/whole_files.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace guard {
namespace {

std::atomic<bool> stop_requested{false};

void on_stop_signal(int) {
    stop_requested = true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: lanmei-guard [--state DIR] [--socket PATH]\n"
                 "       lanmei-guard --import FILE [--account UID] [--state DIR] [--socket PATH]\n"
                 "       lanmei-guard --reset-password [--state DIR] [--socket PATH]\n");
    return 2;
}

struct Options {
    std::string state_dir = build_settings::guard_state_dir;
    std::string socket_path = build_settings::guard_socket;
    bool reset_password = false;
    std::optional<std::string> import_file;
    std::optional<std::uint32_t> account;
};

std::optional<Options> read_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool has_value = i + 1 < argc;
        if (option == "--reset-password") {
            options.reset_password = true;
        } else if (option == "--state" && has_value) {
            options.state_dir = argv[++i];
        } else if (option == "--socket" && has_value) {
            options.socket_path = argv[++i];
        } else if (option == "--import" && has_value) {
            options.import_file = argv[++i];
        } else if (option == "--account" && has_value) {
            const std::string_view text = argv[++i];
            std::uint32_t account = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), account);
            if (error != std::errc() || end != text.data() + text.size())
                return std::nullopt;
            options.account = account;
        } else {
            return std::nullopt;
        }
    }
    if (options.reset_password && options.import_file)
        return std::nullopt;
    return options;
}

lock::LockConfig guard_config() {
    lock::LockConfig config;
    config.default_password = rt::utf8_to_gbk(build_settings::default_parental_password);
    config.default_password_form = build_settings::default_parental_password_hash;
    return config;
}

// One request to the guard that answers on the socket, greeted first; none when no guard
// answers there.
std::optional<std::string> ask_running_guard(const std::string& socket_path,
                                             const std::string& request) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address.sun_path)
        return std::nullopt;
    socket_path.copy(address.sun_path, socket_path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return std::nullopt;
    }
    auto ask = [fd](const std::string& line) -> std::optional<std::string> {
        const std::string sent = line + "\n";
        if (send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size()))
            return std::nullopt;
        std::string reply;
        while (true) {
            pollfd watched{fd, POLLIN, 0};
            char c = 0;
            // A password's hash may take a moment on a busy computer.
            if (poll(&watched, 1, 20'000) <= 0 || recv(fd, &c, 1, 0) != 1)
                return std::nullopt;
            if (c == '\n')
                return reply;
            reply += c;
        }
    };
    std::optional<std::string> reply;
    if (ask("LANMEI-GUARD " + std::to_string(lock::protocol_version)) ==
        "OK " + std::to_string(lock::protocol_version))
        reply = ask(request);
    close(fd);
    return reply;
}

// What root wrote into the guard's folder stays the guard's.
void give_state_to_its_owner(const std::string& state_dir) {
    struct stat folder {};
    if (stat(state_dir.c_str(), &folder) != 0)
        return;
    DIR* entries = opendir(state_dir.c_str());
    if (!entries)
        return;
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            lchown((state_dir + "/" + name).c_str(), folder.st_uid, folder.st_gid);
    }
    closedir(entries);
}

// An administrator's request: to the running guard, else into its state folder.
int administer(const Options& options, const lock::LockClocks& clocks) {
    if (geteuid() != 0) {
        std::fprintf(stderr, "lanmei-guard: only an administrator may do this\n");
        return 1;
    }
    std::string request = "RESET-PASSWORD";
    if (options.import_file) {
        const std::optional<std::string> file = rt::read_native_file(*options.import_file);
        struct stat info {};
        if (!file || stat(options.import_file->c_str(), &info) != 0 || file->size() > 16384) {
            std::fprintf(stderr, "lanmei-guard: cannot read %s\n", options.import_file->c_str());
            return 1;
        }
        const std::uint32_t account = options.account.value_or(info.st_uid);
        request = "IMPORT " + std::to_string(account) + " " + lock::words_hex(*file);
    }
    std::optional<std::string> reply = ask_running_guard(options.socket_path, request);
    if (!reply) {
        // No guard answers: its state folder takes the request as the guard itself would.
        mkdir(options.state_dir.c_str(), 0700);
        {
            lock::LockCore core(
                std::make_unique<lock::GuardStore>(
                    options.state_dir, guard_config().default_password_form,
                    [&clocks] { return lock::LockTime(clocks, true).local_seconds(); }),
                lock::LockTime(clocks, true), guard_config());
            const lock::ConnectionId administrator = core.open_connection(0);
            core.ask(administrator, "LANMEI-GUARD " + std::to_string(lock::protocol_version));
            reply = core.ask(administrator, request);
        }
        give_state_to_its_owner(options.state_dir);
    }
    if (*reply != "OK") {
        std::fprintf(stderr, "lanmei-guard: the guard did not take it (%s)\n", reply->c_str());
        return 1;
    }
    if (options.reset_password)
        std::printf("The parents' password is the default again; the settings panel will say "
                    "so when it is next opened.\n");
    else
        std::printf("The guard keeps the settings of %s now.\n", options.import_file->c_str());
    return 0;
}

int serve_lock(const Options& options, const lock::LockClocks& clocks, const ServerLimits& limits) {
    // Everything the guard writes is its own user's alone.
    umask(077);
    mkdir(options.state_dir.c_str(), 0700);
    struct stat folder {};
    if (stat(options.state_dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != geteuid() || (folder.st_mode & 077) != 0) {
        std::fprintf(stderr,
                     "lanmei-guard: %s must be a folder of this user's that no one else may "
                     "enter\n",
                     options.state_dir.c_str());
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    lock::LockTime time(clocks, true);
    lock::LockCore core(std::make_unique<lock::GuardStore>(
                            options.state_dir, guard_config().default_password_form,
                            [&clocks] { return lock::LockTime(clocks, true).local_seconds(); }),
                        std::move(time), guard_config());
    if (!serve(core, options.socket_path, limits, stop_requested)) {
        std::fprintf(stderr, "lanmei-guard: cannot listen on %s: %s\n", options.socket_path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int run_guard(int argc, char** argv, const lock::LockClocks& clocks, const ServerLimits& limits) {
    const std::optional<Options> options = read_options(argc, argv);
    if (!options)
        return usage();
    if (options->reset_password || options->import_file)
        return administer(*options, clocks);
    return serve_lock(*options, clocks, limits);
}

} // namespace guard
