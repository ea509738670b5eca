#include "os.h"

#include "runtime/whole_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace rt::os {

std::string executable_path() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::int64_t regular_file_size(const std::string& native_path) {
    struct stat info {};
    if (::stat(native_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return info.st_size;
}

bool remove_file(const std::string& native_path) {
    return ::unlink(native_path.c_str()) == 0;
}

bool replace_file(const std::string& native_path, std::string_view bytes) {
    return replace_native_file(native_path, bytes);
}

bool running_as_root() {
    return ::geteuid() == 0;
}

std::string make_private_directory(const std::string& parent, const std::string& prefix) {
    std::string pattern = parent + prefix + "XXXXXX";
    // mkdtemp makes the folder with mode 0700.
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

LocalDateTime local_clock_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    LocalDateTime result;
    // tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.weekday = local.tm_wday;
    return result;
}

WallClock wall_clock_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC, with summer time included: 3600 for one hour ahead.
    return {static_cast<std::int64_t>(now), static_cast<int>(local.tm_gmtoff)};
}

std::int64_t boot_clock_ms() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::int64_t awake_clock_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void end_descendant_processes() {
    // Parents by process, from /proc/PID/stat ("pid (name) state ppid ..."; the name may hold
    // spaces and brackets, so the fields are read after its last ')').
    std::map<pid_t, pid_t> parent_of;
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", unreadable)) {
        const std::string name = entry.path().filename().string();
        // Only folders named by digits alone are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        // A process that ended since the listing yields no line, and is passed over.
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2)
            parent_of[static_cast<pid_t>(std::stol(name))] = parent;
    }
    // Each pass adds the processes whose parent is already in the set, until a pass adds none. The
    // map is ordered by process id, not by descent, so a grandchild with a lower id than its
    // parent needs a further pass.
    std::set<pid_t> ours{getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parent_of)
            if (ours.count(parent) && ours.insert(pid).second)
                grew = true;
    }
    // This process was only the seed of the search and must not be killed with the rest.
    ours.erase(getpid());
    for (pid_t pid : ours)
        kill(pid, SIGKILL);
}

std::string boot_id() {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(file, id);
    return id;
}

} // namespace rt::os
