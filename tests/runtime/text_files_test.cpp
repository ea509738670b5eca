// Texts, program paths and files.
#include "runtime/files.h"
#include "runtime/text.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace rt::literals;

// Each literal is UTF-8 source text, taken to GBK and back, with the empty text among them, which
// must stay empty.
TEST(Text, GbkRoundTripKeepsChineseAndSymbols) {
    for (const char* utf8 : {"蓝莓小屋", "☆々☆", "╳", "MP3欣赏", "", "a.b.swf"})
        EXPECT_EQ(rt::gbk_to_utf8(rt::utf8_to_gbk(utf8)), utf8) << utf8;
    // A round trip would also pass if both conversions left the text alone, so the GBK bytes
    // themselves are pinned: "蓝" is three bytes in UTF-8 and two here.
    EXPECT_EQ("蓝"_gbk, std::string("\xC0\xB6"));
    EXPECT_EQ("々☆"_gbk, std::string("\xA1\xA9\xA1\xEE"));
}

TEST(Text, BytesThatAreNotGbkBecomeReplacementCharacters) {
    // A lone lead byte at the end and a byte GBK never uses.
    EXPECT_EQ(rt::gbk_to_utf8(std::string("a\xC0")), "a\xEF\xBF\xBD");
    // The literals are split because a hex escape swallows every hex digit after it, and b is one.
    // The b in the result shows that decoding goes on after the bad byte.
    EXPECT_EQ(rt::gbk_to_utf8(std::string("\xFF"
                                          "b")),
              "\xEF\xBF\xBD"
              "b");
}

TEST(Text, LeadingInteger) {
    // Leading spaces and a sign are accepted and reading stops at the first non-digit. No digits
    // give 0, so "x" and "0" look the same to a caller.
    struct Case {
        const char* text;
        long long value;
    } cases[] = {{"12ab", 12}, {"x", 0}, {"", 0}, {"-1", -1}, {" 7", 7}, {"0", 0}, {"+3", 3}};
    for (const Case& c : cases)
        EXPECT_EQ(rt::leading_integer(c.text), c.value) << c.text;
}

TEST(Files, ProgramPathsMapToNativeUtf8Paths) {
    testsupport::TempDir dir;
    rt::testing::set_program_directory(dir.native() + "/");
    const std::string program_dir = rt::program_directory();
    EXPECT_EQ(program_dir, rt::program_path(dir.native())) << "no final separator";

    const std::string catalog = program_dir + "\\data\\儿童故事.ini"_gbk;
    EXPECT_EQ(rt::native_path(catalog), dir.native() + "/data/儿童故事.ini");
    dir.write("data/儿童故事.ini", "abc");
    EXPECT_TRUE(rt::file_exists(catalog));
    EXPECT_EQ(rt::file_size(catalog), 3);
    EXPECT_EQ(rt::read_file(catalog), "abc");

    const std::string poem = program_dir + "\\data\\静夜思.txt"_gbk;
    EXPECT_FALSE(rt::file_exists(poem));
    // -1 tells a missing file from an empty one, which the empty text of read_file cannot.
    EXPECT_EQ(rt::file_size(poem), -1);
    EXPECT_EQ(rt::read_file(poem), "");
    // The data folder is there since the catalog was written; write_file makes no missing folders.
    // The text lands on disk as the GBK bytes it was given.
    EXPECT_TRUE(rt::write_file(poem, "床前"_gbk));
    EXPECT_EQ(dir.read("data/静夜思.txt"), "床前"_gbk);
    EXPECT_TRUE(rt::rename_file(poem, poem + ".bak"));
    EXPECT_TRUE(rt::delete_file(poem + ".bak"));
    EXPECT_FALSE(rt::delete_file(poem + ".bak"));
    EXPECT_FALSE(rt::file_exists(program_dir + "\\data")) << "a folder is not a file";
    // The directory outlives this test unless it is cleared. The checks above are all EXPECT, as a
    // failed ASSERT would return before this line.
    rt::testing::set_program_directory(std::nullopt);
}

namespace {
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is iterated in no set order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(Files, AWholeFileWriteReplacesTheOldFileInOneStep) {
    testsupport::TempDir dir;
    const std::string path = rt::program_path(dir.native()) + "\\peizi.ini";
    dir.write("peizi.ini", "the old settings");
    // A reader that opened the file before the write stands for a crash during it: what it
    // reads is what the disk held at any moment of the write.
    std::ifstream reader(dir.path() / "peizi.ini", std::ios::binary);
    ASSERT_TRUE(rt::write_file(path, "new"));
    // Nothing was read before the write. A file rewritten in place would give "new" here; the open
    // stream still holds the replaced one.
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "the old settings") << "the old file is never cut short in place";
    EXPECT_EQ(dir.read("peizi.ini"), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"peizi.ini"})
        << "no temporary file stays";
}

TEST(Files, AWriteThatCannotReplaceTheFileLeavesNothingBehind) {
    testsupport::TempDir dir;
    dir.write("folder/inner", "x");
    EXPECT_FALSE(rt::write_file(rt::program_path(dir.native()) + "\\folder", "bytes"));
    EXPECT_FALSE(rt::write_file(rt::program_path(dir.native()) + "\\missing\\a.ini", "bytes"));
    // Neither a temporary file nor the folder "missing" was made on the way.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder"});
    EXPECT_EQ(dir.read("folder/inner"), "x");
}
