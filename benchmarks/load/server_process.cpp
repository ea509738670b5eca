#include "server_process.h"

#include "support/loopback.h"
#include "support/stop_child.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace load {
namespace {

constexpr auto start_bound = std::chrono::seconds(10);
constexpr auto stop_bound = std::chrono::seconds(10);
constexpr auto poll_interval = std::chrono::milliseconds(20);

// The parent's pid from /proc/PID/stat; the name field may hold blanks and parentheses, so
// the fields are read after its last ")".
pid_t parent_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(name_end + 1));
    std::string state;
    pid_t parent = -1;
    fields >> state >> parent;
    return parent;
}

} // namespace

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                             int port) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec. The service logs every request;
        // the benchmark's own output is the report.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0)
            _exit(126);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(125);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto give_up_at = std::chrono::steady_clock::now() + start_bound;
    while (!testsupport::accepts_connections(port)) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error(program + " ended at start");
        }
        if (std::chrono::steady_clock::now() > give_up_at) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            throw std::runtime_error(program + " did not listen in time");
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ <= 0)
        return;
    testsupport::end_child(pid_, SIGTERM, stop_bound);
}

long peak_rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

long peak_rss_with_children_kib(pid_t pid) {
    long total = peak_rss_kib(pid);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t other = std::stoi(name);
        if (parent_of(other) == pid)
            total += peak_rss_kib(other);
    }
    return total;
}

} // namespace load
