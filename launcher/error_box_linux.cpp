// Error messages: on standard error, and in a message box drawn by the desktop's own dialog
// tool, so that the launcher needs no toolkit of its own.
#include "os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace launcher::os {
namespace {

constexpr const char* box_title = "Error";

struct DialogTool {
    const char* program;
    // The arguments after the program's name; the message is added as the last one.
    std::vector<std::string> options;
};

// Tried in this order; the first one found on PATH shows the message.
const DialogTool dialog_tools[] = {
    {"zenity", {"--error", "--no-markup", "--title", box_title, "--text"}},
    {"kdialog", {"--title", box_title, "--error"}},
    {"xmessage", {"-center", "-title", box_title}},
};

bool display_is_there() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && value[0] != '\0')
            return true;
    }
    return false;
}

// The program's full path in a folder of PATH. Relative folders (and the empty entry, which
// means the current folder) are skipped: the launcher runs from wherever it was started.
std::optional<std::string> find_on_path(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::string_view folders(path);
    while (!folders.empty()) {
        std::size_t end = folders.find(':');
        std::string_view folder = folders.substr(0, end);
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string candidate = std::string(folder) + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// Runs the tool without a shell and waits until the box is closed; false when it could not
// be started.
bool run_dialog(const std::string& program_path, const DialogTool& tool, std::string_view text) {
    std::vector<std::string> arguments{tool.program};
    arguments.insert(arguments.end(), tool.options.begin(), tool.options.end());
    arguments.emplace_back(text);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program_path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void show_message_box(std::string_view text) {
    if (!display_is_there())
        return;
    for (const DialogTool& tool : dialog_tools) {
        std::optional<std::string> program_path = find_on_path(tool.program);
        if (program_path && run_dialog(*program_path, tool, text))
            return;
    }
}

} // namespace

void show_error(std::string_view text) {
    std::fprintf(stderr, "Error: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    show_message_box(text);
}

} // namespace launcher::os
