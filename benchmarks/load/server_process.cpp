/*
 * Runs a server program as a child process for the load benchmark and reads its memory and
 * processor use from /proc. The constructor returns only once the port accepts connections, and
 * throws if the child ends or stays silent too long; the destructor stops the child. The measuring
 * functions take a process id and must be called while that process still runs, since a vanished
 * one counts as zero.
 */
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
#include <vector>

namespace load {
namespace {

constexpr auto start_bound = std::chrono::seconds(10);
constexpr auto stop_bound = std::chrono::seconds(10);
constexpr auto poll_interval = std::chrono::milliseconds(20);

// The fields of /proc/PID/stat after the name (from the state on); the name may hold blanks
// and parentheses, so they are read after its last ")".
std::vector<std::string> stat_fields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // For "12 (a) b) S 1" the last ")" is the one before S, so the fields begin with S and then
    // the parent, 1.
    const std::size_t name_end = line.rfind(')');
    std::vector<std::string> fields;
    if (name_end == std::string::npos)
        return fields;
    std::istringstream words(line.substr(name_end + 1));
    for (std::string word; words >> word;)
        fields.push_back(word);
    return fields;
}

// Counted from the state, the third field of the file.
constexpr std::size_t parent_field = 1, user_time_field = 11, system_time_field = 12;

pid_t parent_of(pid_t pid) {
    const std::vector<std::string> fields = stat_fields(pid);
    // A process that ended since the listing has no fields; -1 matches no real parent.
    return fields.size() > parent_field ? std::stoi(fields[parent_field]) : -1;
}

double cpu_seconds_of(pid_t pid) {
    const std::vector<std::string> fields = stat_fields(pid);
    if (fields.size() <= system_time_field)
        return 0;
    // The kernel counts in clock ticks: at 100 ticks a second, 250 user and 50 system ticks give
    // 3.0 seconds.
    return static_cast<double>(std::stoull(fields[user_time_field]) +
                               std::stoull(fields[system_time_field])) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code error;
    // If /proc cannot be opened, the error code keeps this from throwing and the list stays empty.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the entries named by digits alone are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t other = std::stoi(name);
        if (parent_of(other) == pid)
            children.push_back(other);
    }
    return children;
}

} // namespace

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                             int port) {
    // Built before the fork, because allocating memory in the child is not async-signal-safe. The
    // pointers borrow from program and arguments, which outlive the exec call.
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
        // The server is told to end when the benchmark dies, even if the destructor never runs.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before the prctl call, no signal will ever come; a changed parent id
        // reveals that case.
        if (getppid() != parent)
            _exit(125);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto give_up_at = std::chrono::steady_clock::now() + start_bound;
    while (!testsupport::accepts_connections(port)) {
        // WNOHANG makes this a check without waiting; it also reaps a child that has ended, so its
        // id must not be used again.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error(program + " ended at start");
        }
        if (std::chrono::steady_clock::now() > give_up_at) {
            // A throwing constructor gets no destructor call, so the child is killed and reaped
            // here.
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
    // SIGTERM goes first, giving the server a chance to end by itself within stop_bound.
    testsupport::end_child(pid_, SIGTERM, stop_bound);
}

long peak_rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // VmHWM is the highest resident size so far, in KiB. The six characters of the label are cut
    // off and stol skips the blanks before the number.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Adds up separate peaks, which may have come at different moments, and counts shared pages once
// per process, so the sum can exceed the real joint use. Grandchildren are left out.
long peak_rss_with_children_kib(pid_t pid) {
    long total = peak_rss_kib(pid);
    for (pid_t child : children_of(pid))
        total += peak_rss_kib(child);
    return total;
}

// Only children alive now are added; the time of one that has ended drops out, so the total can
// fall between two calls.
double cpu_seconds_with_children(pid_t pid) {
    double total = cpu_seconds_of(pid);
    for (pid_t child : children_of(pid))
        total += cpu_seconds_of(child);
    return total;
}

} // namespace load
