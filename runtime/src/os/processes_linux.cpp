#include "runtime/processes.h"

#include "runtime/files.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rt {
namespace {

std::string base_name(std::string path) {
    // A replaced executable reads as "/path/name (deleted)".
    const std::string deleted = " (deleted)";
    // "/opt/app (deleted)" becomes "/opt/app", then "app".
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first word of the command line; readable even where the executable link is not.
std::string command_name(const fs::path& process_dir) {
    std::ifstream in(process_dir / "cmdline", std::ios::binary);
    std::string first;
    std::getline(in, first, '\0');
    return base_name(first);
}

// The real user id of a process, from its status; none when it cannot be read.
bool real_user_of(const fs::path& process_dir, std::uint32_t& user) {
    std::ifstream status(process_dir / "status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Uid:")) {
            std::istringstream ids(line.substr(4));
            return static_cast<bool>(ids >> user);
        }
    return false;
}

} // namespace

std::vector<std::string> running_executable_names() {
    std::vector<std::string> names;
    const std::uint32_t account = this_account();
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])))
            continue;
        std::uint32_t user = 0;
        if (!real_user_of(entry.path(), user) || user != account)
            continue;
        std::error_code link_error;
        fs::path exe = fs::read_symlink(entry.path() / "exe", link_error);
        std::string name = link_error ? command_name(entry.path()) : base_name(exe.string());
        if (!name.empty())
            names.push_back(program_path(name));
    }
    return names;
}

std::uint32_t this_account() {
    return static_cast<std::uint32_t>(::getuid());
}

bool in_system_user_namespace() {
    // The system's namespace maps every id to itself: one line "0 0 4294967295". A map that
    // cannot be read says nothing for it.
    std::ifstream map("/proc/self/uid_map");
    std::string inside, outside, count, more;
    if (!(map >> inside >> outside >> count) || (map >> more))
        return false;
    return inside == "0" && outside == "0" && count == "4294967295";
}

} // namespace rt
