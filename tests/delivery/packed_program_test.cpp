// The delivered single file, as a parent gets it: copied alone into an empty folder and
// started as a process under the test display, with a home and temporary folders of its own.
#include "build_settings.h"
#include "runtime/version_record.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testsupport::read_bytes;
using testsupport::write_bytes;

constexpr auto window_bound = 90s;
constexpr auto poll_interval = 50ms;

// A command's standard output, without the final line break.
std::string output_of(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// What a later start must find unchanged: the same file, never written again.
struct FileState {
    ino_t inode;
    std::int64_t modified_ns;
    std::string bytes;
    bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> folder_state(const fs::path& folder) {
    std::map<std::string, FileState> state;
    for (const std::string& name : names_in(folder)) {
        struct stat info {};
        EXPECT_EQ(lstat((folder / name).c_str(), &info), 0) << name;
        state[name] = {info.st_ino,
                       std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
                       read_bytes(folder / name)};
    }
    return state;
}

std::string expected_caption();

// A temp folder that holds the player's folder, its home and its temporary folders.
class PackedProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP()
                << "needs a display: run the tests under scripts/with-display-and-sound.sh";
        display_ = display;
        for (const char* folder : {"player", "home", "run", "tmp", "bin"})
            fs::create_directory(root() / folder);
        fs::permissions(root() / "run", fs::perms::owner_all);
        fs::copy_file(PACKED_PROGRAM, player_file());
        // The player reaches the test's sound server by its address, since its own runtime
        // folder is a fresh one.
        pulse_server_ = output_of("pactl info 2>/dev/null | sed -n 's/^Server String: //p'");
    }

    fs::path root() const { return temp_.path(); }
    // Not "lanmei": a copy a developer has open would make this one refuse to run twice.
    fs::path player_file() const { return root() / "player" / "lanmei-under-test"; }

    std::vector<std::string> environment() const {
        std::vector<std::string> variables = {
            "PATH=" + (root() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin",
            "DISPLAY=" + display_,
            "HOME=" + (root() / "home").string(),
            "XDG_RUNTIME_DIR=" + (root() / "run").string(),
            "TMPDIR=" + (root() / "tmp").string(),
            "LANG=C.UTF-8",
            // Outside the home folder: a sound client may create its cookie file.
            "PULSE_COOKIE=" + (root() / "tmp" / "pulse-cookie").string(),
        };
        if (!pulse_server_.empty())
            variables.push_back("PULSE_SERVER=" + pulse_server_);
        // A display with access control needs its cookie; the home folder is a fresh one.
        if (const char* authority = std::getenv("XAUTHORITY"); authority && *authority)
            variables.push_back(std::string("XAUTHORITY=") + authority);
        return variables;
    }

    // Starts the file with this environment; its standard error goes to a file of the test.
    pid_t start(const fs::path& program) {
        std::vector<std::string> variables = environment();
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program_text = program.string();
        char* argv[] = {program_text.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (root() / "stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program_text.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The visible window of the process with this caption; empty when there is none.
    std::string window_of(pid_t pid, const std::string& caption) const {
        return output_of("DISPLAY=" + shell_quoted(display_) +
                         " xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                         " --name " + shell_quoted("^" + caption + "$") + " 2>/dev/null");
    }

    // Polls until the process shows a visible window with this caption; false when it ended or
    // the bound passed.
    bool wait_for_window(pid_t pid, const std::string& caption) {
        for (auto deadline = std::chrono::steady_clock::now() + window_bound;
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(poll_interval)) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return false;
            if (!window_of(pid, caption).empty())
                return true;
        }
        return false;
    }

    bool wait_for_file(const fs::path& path) {
        for (auto deadline = std::chrono::steady_clock::now() + window_bound;
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(poll_interval))
            if (fs::exists(path))
                return true;
        return false;
    }

    static void stop(pid_t pid) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    std::string stderr_text() const { return read_bytes(root() / "stderr.txt"); }

    // Starts the file and waits for its window. A display that refuses the connection (seen
    // once on a loaded build machine, never from the program itself) gets a second start, so
    // that the test tells a refused display from a program that cannot start.
    pid_t start_until_window(const fs::path& program) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const pid_t pid = start(program);
            if (wait_for_window(pid, expected_caption()))
                return pid;
            stop(pid);
            if (stderr_text().find("could not connect to display") == std::string::npos)
                break;
            std::fprintf(stderr, "the display refused the program's connection: %s%s\n",
                         stderr_text().c_str(),
                         output_of("ls -la /tmp/.X11-unix /tmp/.X*-lock 2>&1").c_str());
        }
        return -1;
    }

    testsupport::TempDir temp_;
    std::string display_, pulse_server_;
};

std::string expected_caption() {
    const std::string label = std::string(build_settings::file_version).substr(0, 3);
    return "蓝莓小屋" + label + "版";
}

} // namespace

TEST_F(PackedProgramTest, TheVersionRecordIsReadFromThePackedFile) {
    EXPECT_EQ(rt::file_version_text(player_file().string()), build_settings::file_version);
}

TEST_F(PackedProgramTest, StartsAloneWritesOnlyBesideItselfAndReusesItsKernelFolder) {
    pid_t pid = start_until_window(player_file());
    ASSERT_NE(pid, -1) << stderr_text();
    // The first-run files come at the end of the start-up sequence.
    ASSERT_TRUE(wait_for_file(root() / "player" / "peizi.ini")) << stderr_text();

    // The program image runs from an anonymous memory file, never from a path on disk.
    const std::string maps = read_bytes("/proc/" + std::to_string(pid) + "/maps");
    EXPECT_NE(maps.find("/memfd:lanmei-program (deleted)"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("lanmei-program.so"), std::string::npos) << maps;
    stop(pid);

    const std::set<std::string> allowed = {player_file().filename().string(), "cy.txt", "peizi.ini",
                                           "index.htm", "data"};
    for (const std::string& name : names_in(root() / "player"))
        EXPECT_TRUE(allowed.count(name)) << "written beside the program: " << name;
    EXPECT_EQ(names_in(root() / "home"), std::vector<std::string>()) << "the home folder";

    // One kernel folder, private to this user.
    const std::vector<std::string> kernel_folders = names_in(root() / "run");
    ASSERT_EQ(kernel_folders.size(), 1u);
    const fs::path kernel_folder = root() / "run" / kernel_folders[0];
    struct stat info {};
    ASSERT_EQ(lstat(kernel_folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << "a real folder, not a link";
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    const std::map<std::string, FileState> first = folder_state(kernel_folder);
    for (const char* unpacked : {"krnln.fnr", "krnln-web.fnr", "krnln-media.fnr", "ruffle.js"})
        EXPECT_TRUE(first.count(unpacked)) << unpacked;
    EXPECT_NE(maps.find(kernel_folder.string() + "/krnln.fnr"), std::string::npos)
        << "the kernel is the unpacked one";

    // The next start finds its files there and leaves them as they are.
    pid = start_until_window(player_file());
    ASSERT_NE(pid, -1) << stderr_text();
    stop(pid);
    EXPECT_EQ(names_in(root() / "run"), kernel_folders);
    EXPECT_TRUE(folder_state(kernel_folder) == first) << "the kernel folder was written again";
}

// Nothing of sound, video or reading aloud is loaded before the window shows: the first press
// of a category button loads the media library, from the kernel folder, for its sound.
TEST_F(PackedProgramTest, TheMediaLibraryWaitsForTheFirstSound) {
    const pid_t pid = start_until_window(player_file());
    ASSERT_NE(pid, -1) << stderr_text();
    ASSERT_TRUE(wait_for_file(root() / "player" / "peizi.ini")) << stderr_text();
    const std::string maps_file = "/proc/" + std::to_string(pid) + "/maps";
    const std::string started = read_bytes(maps_file);
    for (const char* later : {"krnln-media.fnr", "libQt6Multimedia", "libespeak-ng"})
        EXPECT_EQ(started.find(later), std::string::npos) << later << " loaded by the start";

    // The first category button (left 8, top 8, 46 by 40 in the window).
    const std::string window = window_of(pid, expected_caption());
    ASSERT_FALSE(window.empty());
    output_of("DISPLAY=" + shell_quoted(display_) + " xdotool mousemove --window " + window +
              " 30 28 click 1");
    const std::vector<std::string> kernel_folders = names_in(root() / "run");
    ASSERT_EQ(kernel_folders.size(), 1u);
    const std::string media_library = (root() / "run" / kernel_folders[0] / "krnln-media.fnr");
    bool loaded = false;
    for (auto deadline = std::chrono::steady_clock::now() + window_bound;
         !loaded && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(poll_interval))
        loaded = read_bytes(maps_file).find(media_library) != std::string::npos;
    EXPECT_TRUE(loaded) << "the press loaded no media library from the kernel folder";
    stop(pid);
}

TEST_F(PackedProgramTest, ADamagedPackageShowsTheLaunchersMessageAndStartsNothing) {
    const std::string good = read_bytes(player_file());
    // The trailer's first field: the length of the block before it, little-endian.
    std::size_t block_length = 0;
    for (int i = 3; i >= 0; --i)
        block_length = block_length << 8 | static_cast<unsigned char>(good[good.size() - 8 + i]);
    ASSERT_LT(block_length, good.size());
    const std::size_t block_at = good.size() - 8 - block_length;
    auto flipped = [&](std::size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    } cases[] = {
        {"trailer magic", flipped(good.size() - 1), "Invalid data in the file!"},
        {"package cut off", good.substr(0, block_at), "Invalid data in the file!"},
        {"block's own magic", flipped(block_at), "Failed to read file or invalid data in file!"},
        {"compressed data", flipped(block_at + block_length / 2), "Failed to decompress data!"},
    };
    // A stand-in for the desktop's dialog tool records the message box it was asked for.
    const fs::path box_record = root() / "box.txt";
    write_bytes(root() / "bin" / "zenity",
                "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + shell_quoted(box_record.string()) + "\n");
    fs::permissions(root() / "bin" / "zenity", fs::perms::owner_all);

    for (const Case& c : cases) {
        fs::remove(box_record);
        fs::remove(player_file());
        write_bytes(player_file(), c.file);
        fs::permissions(player_file(), fs::perms::owner_all);
        pid_t pid = start(player_file());
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid) << c.what;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        EXPECT_EQ(stderr_text(), std::string("Error: ") + c.message + "\n") << c.what;
        EXPECT_NE(read_bytes(box_record).find(std::string("\n") + c.message + "\n"),
                  std::string::npos)
            << c.what << ": " << read_bytes(box_record);
        for (const fs::directory_entry& folder : fs::directory_iterator(root() / "run"))
            EXPECT_TRUE(fs::is_empty(folder.path())) << c.what << ": nothing unpacked";
        EXPECT_EQ(names_in(root() / "player"),
                  std::vector<std::string>{player_file().filename().string()})
            << c.what;
    }
}
