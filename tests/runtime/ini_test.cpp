// INI files: what the program relies on.
#include "runtime/files.h"
#include "runtime/ini.h"
#include "runtime/text.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

using namespace rt::literals;

// Checks the INI functions against real files in a temporary directory, with a new fixture for
// each test. Some tests put raw bytes in place through dir and look them up with ini_read or
// ini_find; others write with ini_write or ini_write_all and compare the value read or the bytes
// of the whole file. Chinese names and values are passed as GBK, through _gbk or utf8_to_gbk.
class IniTest : public ::testing::Test {
  protected:
    // The INI functions get a full path joined with a backslash, while dir.read and dir.write take
    // the bare name of the same file.
    std::string path(const char* name = "peizi.ini") {
        return rt::program_path(dir.native()) + "\\" + name;
    }
    testsupport::TempDir dir;
};

TEST_F(IniTest, MissingFileSectionOrKeyReadsEmpty) {
    EXPECT_EQ(rt::ini_read(path("none.ini"), "a", "b"), "");
    dir.write("peizi.ini", "[运行时间]\r\n周一=真\r\n"_gbk);
    EXPECT_EQ(rt::ini_read(path(), "密码"_gbk, "密码"_gbk), "");
    EXPECT_EQ(rt::ini_read(path(), "运行时间"_gbk, "周二"_gbk), "");
    EXPECT_EQ(rt::ini_read(path(), "运行时间"_gbk, "周一"_gbk), "真"_gbk);
}

TEST_F(IniTest, ValuesComeBackExactlyAsWritten) {
    // Each round overwrites the same key. Blanks at either end must survive untrimmed, and a line
    // such as k=a=b must be split at its first equals sign only.
    for (const std::string& value : {" 真"_gbk, "真 "_gbk, std::string("a=b"), std::string(""),
                                     std::string("$argon2id$v=19$m=65536")}) {
        ASSERT_TRUE(rt::ini_write(path(), "s", "k", value));
        EXPECT_EQ(rt::ini_read(path(), "s", "k"), value);
    }
}

TEST_F(IniTest, WriteReplacesInPlaceAndAppendsKeysAndSections) {
    rt::ini_write(path(), "运行时间"_gbk, "开始时间-小时"_gbk, "0");
    rt::ini_write(path(), "运行时间"_gbk, "周一"_gbk, "真"_gbk);
    rt::ini_write(path(), "开放目录"_gbk, "1", "真"_gbk);
    rt::ini_write(path(), "运行时间"_gbk, "周二"_gbk, "假"_gbk);     // appended to its own section
    rt::ini_write(path(), "运行时间"_gbk, "开始时间-小时"_gbk, "9"); // replaced in place
    EXPECT_EQ(dir.read("peizi.ini"), "[运行时间]\r\n开始时间-小时=9\r\n周一=真\r\n周二=假\r\n"
                                     "[开放目录]\r\n1=真\r\n"_gbk);
}

TEST_F(IniTest, WritingAllAtOnceLeavesTheBytesOfWritingOneByOne) {
    const std::vector<rt::IniEntry> entries = {
        {"运行时间"_gbk, "开始时间-小时"_gbk, "0"},
        {"运行时间"_gbk, "周一"_gbk, "真"_gbk},
        {"开放目录"_gbk, "1", "真"_gbk},
        {"运行时间"_gbk, "周二"_gbk, "假"_gbk},
        {"运行时间"_gbk, "开始时间-小时"_gbk, "9"},
    };
    // The second text mixes LF with CRLF and ends without a line break; 开放目录 is already there,
    // while 运行时间 has to be added.
    for (const char* start : {"", "[开放目录]\nold=x\n\n[other]\r\nk=v"}) {
        dir.write("one.ini", start);
        dir.write("all.ini", start);
        for (const rt::IniEntry& e : entries)
            rt::ini_write(path("one.ini"), e.section, e.key, e.value);
        ASSERT_TRUE(rt::ini_write_all(path("all.ini"), entries));
        EXPECT_EQ(dir.read("all.ini"), dir.read("one.ini")) << start;
    }
}

TEST_F(IniTest, KeysMatchExactlyAndOnlyInTheirSection) {
    dir.write("peizi.ini", "[a]\nkey=1\n[b]\nkey=2\nKEY=3\n");
    EXPECT_EQ(rt::ini_read(path(), "a", "key"), "1");
    EXPECT_EQ(rt::ini_read(path(), "b", "key"), "2");
    EXPECT_EQ(rt::ini_read(path(), "b", "KEY"), "3");
    EXPECT_EQ(rt::ini_read(path(), "b", "Key"), "");
}

TEST_F(IniTest, FindTellsAMissingKeyFromAnEmptyValue) {
    dir.write("peizi.ini", "[密码]\r\n密码=\r\n[运行时间]\r\n"_gbk);
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        // An empty string means the key is there with nothing after its equals sign; nullopt
        // stands for a missing key, section or file, which ini_read returns as empty too.
        std::optional<std::string> found;
    } cases[] = {
        {"peizi.ini", "密码", "密码", ""},
        {"peizi.ini", "运行时间", "密码", std::nullopt},
        {"peizi.ini", "语音设置", "语音设置", std::nullopt},
        {"none.ini", "密码", "密码", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::ini_find(path(c.file), rt::utf8_to_gbk(c.section), rt::utf8_to_gbk(c.key)),
                  c.found)
            << c.file << " " << c.section << " " << c.key;
}

TEST_F(IniTest, EachWriteReplacesTheWholeFileInOneStep) {
    rt::ini_write(path(), "运行时间"_gbk, "周一"_gbk, "真"_gbk);
    const std::string before = dir.read("peizi.ini");
    // Opened before the write: it keeps reading the file as it was, whole.
    std::ifstream reader(dir.path() / "peizi.ini", std::ios::binary);
    ASSERT_TRUE(rt::ini_write(path(), "密码"_gbk, "密码"_gbk, "x"));
    // Nothing has been read from the stream until now, so a write that truncated and refilled the
    // same file would show up here as changed bytes.
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, before);
    EXPECT_EQ(rt::ini_read(path(), "密码"_gbk, "密码"_gbk), "x");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file stays";
}
