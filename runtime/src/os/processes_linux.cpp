/*
 * Lists running programs by walking the numbered folders in /proc and taking the base name of the
 * executable link, or of the command line's first word where the link cannot be read. Names go
 * through program_path on their way out, and a program running twice is listed twice.
 */
#include "runtime/processes.h"

#include "runtime/files.h"

#include <cctype>
#include <filesystem>
#include <fstream>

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

} // namespace

std::vector<std::string> running_executable_names() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])))
            continue;
        std::error_code link_error;
        fs::path exe = fs::read_symlink(entry.path() / "exe", link_error);
        std::string name = link_error ? command_name(entry.path()) : base_name(exe.string());
        // Kernel threads have neither an executable link nor a command line, so their name is
        // empty and they are left out.
        if (!name.empty())
            names.push_back(program_path(name));
    }
    return names;
}

} // namespace rt
