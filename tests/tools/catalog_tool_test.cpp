// The producers' catalog tool, run as a process.
#include "build_settings.h"
#include "catalog/catalog_format.h"
#include "runtime/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// Gives the tool's exit code, or -1 when the shell did not exit normally. The shell splits the
// arguments at spaces, so paths passed here must not contain any.
int run_tool(const std::string& arguments) {
    std::string command = std::string(LANMEI_CATALOG_TOOL) + " " + arguments + " 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(CatalogTool, PackAndUnpackRoundTrip) {
    testsupport::TempDir dir;
    dir.write("list.txt", "小熊.swf\n月亮 船.txt\r\nsong.mp3\n");
    ASSERT_EQ(run_tool("pack " + dir.native() + "/list.txt " + dir.native() + "/out.ini"), 0);
    std::string stored = dir.read("out.ini");
    // The scrambled text must stay free of zero bytes.
    EXPECT_EQ(stored.find('\0'), std::string::npos);
    auto plain = catalog::unscramble_catalog_text(stored, build_settings::catalog_key);
    EXPECT_TRUE(plain.key_ok);
    // The input mixes LF and CRLF. The stored body is GBK with CRLF between the names and nothing
    // after the last one.
    EXPECT_EQ(rt::gbk_to_utf8(plain.body), "小熊.swf\r\n月亮 船.txt\r\nsong.mp3");

    ASSERT_EQ(run_tool("unpack " + dir.native() + "/out.ini " + dir.native() + "/back.txt"), 0);
    // Unpacking gives UTF-8 again with a plain LF after every name, the last included, so the CRLF
    // of the input does not come back.
    EXPECT_EQ(dir.read("back.txt"), "小熊.swf\n月亮 船.txt\nsong.mp3\n");
}

TEST(CatalogTool, BadInputFailsAndWritesNothing) {
    testsupport::TempDir dir;
    dir.write("star.txt", "a*b.swf\n");
    dir.write("cr.txt", "a\rb.swf\n");
    dir.write("empty-line.txt", "a.swf\n\nb.swf\n");
    // A lone 0xE9 followed by a full stop is not valid UTF-8.
    dir.write("latin1.txt", "caf\xE9.swf\n");
    dir.write("other-key.ini", catalog::pack_catalog({"a.swf"}, "000"));
    struct Case {
        const char* command;
        const char* input;
    } cases[] = {
        {"pack", "star.txt"},      {"pack", "cr.txt"},          {"pack", "empty-line.txt"},
        {"pack", "latin1.txt"},    {"unpack", "other-key.ini"}, {"pack", "missing.txt"},
        {"unpack", "missing.ini"},
    };
    for (const Case& c : cases) {
        // An output name of its own for each input keeps one case's file from being taken for
        // another's.
        std::string out = dir.native() + "/out-" + c.input;
        EXPECT_NE(run_tool(std::string(c.command) + " " + dir.native() + "/" + c.input + " " + out),
                  0)
            << c.command << " " << c.input;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.input;
    }
    // An unknown command has its own exit code, 2; the failures above need only be nonzero.
    EXPECT_EQ(run_tool("frobnicate a b"), 2);
}
