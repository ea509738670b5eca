// scripts/install-desktop.sh for a user whose data folder is a temp folder: the program, its
// movies, a valid menu entry and the icons go in, and --remove takes them out again.
#include "support/temp_dir.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Reads raw bytes so that programs and images compare exactly. A file that cannot be opened gives
// an empty string, which png_size turns into 0 by 0.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Result {
    int exit_code;
    std::string output;
};

Result run(const std::string& command) {
    // -1 stands until the command has exited by itself, so a failed popen or a death by signal
    // can't pass for success.
    Result result{-1, {}};
    // Joining standard error to the output puts the script's complaints into the failure messages
    // and lets the validator's check demand complete silence.
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            result.output += buffer;
        int status = pclose(pipe);
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

// The line "KEY=..." of a desktop entry, without the key.
std::string entry_value(const std::string& entry, const std::string& key) {
    // The leading line break ties the key to a line's start, so "Exec" does not match inside
    // "TryExec=". A key on the very first line is not found; a desktop entry has its group header
    // there.
    std::size_t at = entry.find("\n" + key + "=");
    if (at == std::string::npos)
        return {};
    // Steps over the line break, the key and the equals sign: 6 characters for "Exec".
    at += key.size() + 2;
    // On a last line without a line break find gives npos; the count is then still huge and substr
    // stops at the end of the text.
    return entry.substr(at, entry.find('\n', at) - at);
}

// Width and height from a PNG file's header chunk; 0 when it is no PNG.
std::pair<unsigned, unsigned> png_size(const std::string& bytes) {
    // The signature takes bytes 0 to 7, the chunk's length 8 to 11, its type 12 to 15, the width
    // 16 to 19 and the height 20 to 23. The size test comes first so that no later index leaves
    // the string.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // PNG numbers are big-endian: bytes 0, 0, 1, 0 give 256. The cast to unsigned char keeps a
    // byte of 0x80 or more from spreading its sign over the higher bits.
    auto be32 = [&](std::size_t at) {
        return unsigned(static_cast<unsigned char>(bytes[at])) << 24 |
               unsigned(static_cast<unsigned char>(bytes[at + 1])) << 16 |
               unsigned(static_cast<unsigned char>(bytes[at + 2])) << 8 |
               unsigned(static_cast<unsigned char>(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

} // namespace

TEST(InstallDesktopTest, InstallsAValidDesktopProgramAndRemovesIt) {
    struct Case {
        const char* what;
        const char* xdg_data_home;   // below the temp folder; null: HOME's default
        const char* data_home;       // where the files must land, below the temp folder
        // Exec is escaped twice, once for its quoting and once as a desktop-file string. A $
        // therefore stands in the file as \\$ and a backslash as four of them, and the C++ literal
        // doubles each again. A percent sign is doubled because a single one starts a field code.
        const char* exec_after_root; // the Exec value after the temp folder's path
    } cases[] = {
        {"the default data folder", nullptr, "home/.local/share",
         "/home/.local/share/lanmei/lanmei\""},
        {"XDG_DATA_HOME with a space", "my data", "my data", "/my data/lanmei/lanmei\""},
        {"characters the Exec quoting escapes", "a$b`c\"d\\e%f", "a$b`c\"d\\e%f",
         "/a\\\\$b\\\\`c\\\\\"d\\\\\\\\e%%f/lanmei/lanmei\""},
    };
    const std::string script = std::string(LANMEI_SOURCE_DIR) + "/scripts/install-desktop.sh";
    for (const Case& c : cases) {
        // A new folder for each case, so files of one installation can't satisfy the checks of the
        // next.
        testsupport::TempDir temp;
        const fs::path root = temp.path();
        // The home folder alone is made here; the script has to create the data folder below it or
        // beside it.
        fs::create_directory(root / "home");
        std::string environment = "HOME=" + shell_quoted((root / "home").string()) + " ";
        // An empty XDG_DATA_HOME counts as unset, and it also hides the value of whoever runs the
        // tests.
        environment += c.xdg_data_home
                           ? "XDG_DATA_HOME=" + shell_quoted((root / c.xdg_data_home).string())
                           : std::string("XDG_DATA_HOME=");
        const std::string install = "env " + environment + " " + shell_quoted(script) + " " +
                                    shell_quoted(LANMEI_BINARY_DIR);

        Result installed = run(install);
        ASSERT_EQ(installed.exit_code, 0) << c.what << ": " << installed.output;
        const fs::path data_home = root / c.data_home;
        const fs::path folder = data_home / "lanmei";
        EXPECT_EQ(read_file(folder / "lanmei"),
                  read_file(std::string(LANMEI_BINARY_DIR) + "/bin/lanmei"))
            << c.what;
        EXPECT_TRUE((fs::status(folder / "lanmei").permissions() & fs::perms::owner_exec) !=
                    fs::perms::none)
            << c.what;
        EXPECT_TRUE(fs::is_directory(folder / "data")) << c.what << ": nothing kept for next time";
        for (const char* movie : {"ks.swf", "Flvplayer.swf"})
            EXPECT_EQ(read_file(folder / movie),
                      read_file(std::string(LANMEI_BINARY_DIR) + "/bin/" + movie))
                << c.what << ": " << movie;

        const fs::path entry_path = data_home / "applications" / "lanmei.desktop";
        // The validator may print warnings and still exit with 0, so both its exit code and its
        // output are checked.
        Result valid = run("desktop-file-validate " + shell_quoted(entry_path.string()));
        EXPECT_EQ(valid.exit_code, 0) << c.what << ": " << valid.output;
        EXPECT_EQ(valid.output, "") << c.what;
        const std::string entry = read_file(entry_path);
        // The temp folder's path goes in unescaped, so it must not itself hold characters that
        // Exec escapes.
        EXPECT_EQ(entry_value(entry, "Exec"), "\"" + root.string() + c.exec_after_root) << c.what;
        // A bare name is looked up in the icon theme, which is why the hicolor folders are checked
        // next.
        EXPECT_EQ(entry_value(entry, "Icon"), "lanmei") << c.what;
        EXPECT_EQ(entry_value(entry, "Name"), "蓝莓小屋") << c.what;

        for (unsigned size : {16u, 32u, 48u, 64u, 128u, 256u}) {
            const std::string side = std::to_string(size);
            const fs::path icon =
                data_home / "icons" / "hicolor" / (side + "x" + side) / "apps" / "lanmei.png";
            // The header must state the size its folder promises, 48 by 48 under 48x48; a missing
            // icon reads as 0 by 0 and fails.
            EXPECT_EQ(png_size(read_file(icon)), std::make_pair(size, size)) << c.what << side;
        }

        Result again = run(install);
        EXPECT_EQ(again.exit_code, 0) << c.what << ": installing over an installed copy";

        // The same environment as the installation, so the script looks for the files where it put
        // them.
        Result removed = run(install + " --remove");
        ASSERT_EQ(removed.exit_code, 0) << c.what << ": " << removed.output;
        EXPECT_FALSE(fs::exists(folder)) << c.what;
        // Empty folders may stay behind, but no file may. The data folder itself must still exist,
        // since the iterator throws on a missing one.
        for (const fs::directory_entry& left : fs::recursive_directory_iterator(data_home))
            EXPECT_FALSE(left.is_regular_file()) << c.what << ": left " << left.path();
    }
}
