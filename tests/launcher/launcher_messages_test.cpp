// The launcher's error messages reach a person who started it from the desktop: besides
// standard error, a message box drawn by the desktop's own dialog tool.
#include "launcher.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Arguments = std::vector<std::string>;

// Binary mode keeps the bytes as they were written. A file that can't be opened reads as an empty
// string, so arguments_given_to checks that the record exists before it calls this.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedVariable {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // string literals.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied at once, because the setenv below may invalidate what getenv
        // returned. An unset variable leaves old_ empty, and the destructor then unsets it again.
        if (const char* old = std::getenv(name))
            old_ = old;
        // A null value unsets the variable while "" sets it to nothing. The table below needs
        // both, since an empty DISPLAY is a case of its own.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class LauncherMessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lanmei-messages-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so pattern must be writable and dir may be taken
        // from it only after the call.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        tools = dir / "bin";
        fs::create_directory(tools);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A stand-in for a dialog tool: writes each argument it gets on a line of NAME.args.
    void install_fake(const std::string& name) const {
        // The script uses nothing but shell syntax and printf, which common shells have built in,
        // so it works although PATH holds only this folder. Its redirection creates the record
        // even when no argument is given.
        fs::path script = tools / name;
        std::ofstream(script) << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' "
                                 "\"$argument\"; done > '"
                              << (dir / (name + ".args")).string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // No value means the tool never ran; an empty list means it ran without arguments. An argument
    // that holds a line break would come back as two.
    std::optional<Arguments> arguments_given_to(const std::string& name) const {
        fs::path record = dir / (name + ".args");
        if (!fs::exists(record))
            return std::nullopt;
        Arguments arguments;
        std::string all = read_file(record), line;
        for (char c : all) {
            if (c == '\n') {
                arguments.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return arguments;
    }
    fs::path dir, tools;
};

} // namespace

TEST_F(LauncherMessagesTest, TheMessageReachesTheFirstDialogToolOnThePath) {
    // A missing file gives "Can't open file!": its apostrophe would break a message passed
    // through a shell.
    const std::string message = "Can't open file!";
    struct Case {
        const char* what;
        std::vector<std::string> installed;
        const char* display;
        const char* wayland_display;
        const char* expected_tool; // null: no box at all
        Arguments expected_arguments;
    } cases[] = {
        {"all three on X: zenity",
         {"zenity", "kdialog", "xmessage"},
         ":99",
         nullptr,
         "zenity",
         {"--error", "--no-markup", "--title", "Error", "--text", message}},
        {"on Wayland without zenity: kdialog",
         {"kdialog", "xmessage"},
         nullptr,
         "wayland-99",
         "kdialog",
         {"--title", "Error", "--error", message}},
        {"only xmessage",
         {"xmessage"},
         ":99",
         nullptr,
         "xmessage",
         {"-center", "-title", "Error", message}},
        {"no display: standard error only", {"zenity"}, nullptr, nullptr, nullptr, {}},
        {"an empty DISPLAY is no display", {"zenity"}, "", nullptr, nullptr, {}},
        {"no tool: standard error only", {}, ":99", nullptr, nullptr, {}},
    };
    // One fixture serves all rows, so the tools and records of the row before must go first, or an
    // old record would count as a run.
    for (const Case& c : cases) {
        for (const char* tool : {"zenity", "kdialog", "xmessage"}) {
            fs::remove(tools / tool);
            fs::remove(dir / (std::string(tool) + ".args"));
        }
        for (const std::string& tool : c.installed)
            install_fake(tool);
        // PATH names only the test's folder, which keeps dialog tools installed on the machine out
        // of reach. The three variables get their old values back at the end of each row.
        ScopedVariable path("PATH", tools.c_str());
        ScopedVariable display("DISPLAY", c.display);
        ScopedVariable wayland_display("WAYLAND_DISPLAY", c.wayland_display);

        ::testing::internal::CaptureStderr();
        // The path names no file, so the start ends in the error message. The expected result is 0
        // even then.
        EXPECT_EQ(launcher::run_launcher_from((dir / "missing").string(), nullptr), 0) << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: " + message + "\n")
            << c.what << ": standard error keeps the message";

        // Records are read straight after the call, so the chosen tool must have finished writing
        // by the time the launcher returns. Tools that were installed but not chosen must have no
        // record.
        for (const char* tool : {"zenity", "kdialog", "xmessage"}) {
            std::optional<Arguments> given = arguments_given_to(tool);
            if (c.expected_tool && std::string(tool) == c.expected_tool) {
                ASSERT_TRUE(given) << c.what << ": " << tool << " was not run";
                EXPECT_EQ(*given, c.expected_arguments) << c.what;
            } else {
                EXPECT_FALSE(given) << c.what << ": " << tool << " was run";
            }
        }
    }
}

TEST_F(LauncherMessagesTest, ToolsInRelativePathFoldersAreNotRun) {
    install_fake("zenity");
    // "bin" relative to the current folder, and the empty entry that means the folder itself.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ScopedVariable path("PATH", "bin::.");
    ScopedVariable display("DISPLAY", ":99");
    ::testing::internal::CaptureStderr();
    launcher::run_launcher_from((dir / "missing").string(), nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(arguments_given_to("zenity"));
    // Leaves the test's folder before TearDown removes it.
    ASSERT_EQ(chdir("/"), 0);
}
