// INI files: what the program relies on.
#include "runtime/files.h"
#include "runtime/ini.h"
#include "runtime/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace rt::literals;

class IniTest : public ::testing::Test {
  protected:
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

TEST_F(IniTest, KeysMatchExactlyAndOnlyInTheirSection) {
    dir.write("peizi.ini", "[a]\nkey=1\n[b]\nkey=2\nKEY=3\n");
    EXPECT_EQ(rt::ini_read(path(), "a", "key"), "1");
    EXPECT_EQ(rt::ini_read(path(), "b", "key"), "2");
    EXPECT_EQ(rt::ini_read(path(), "b", "KEY"), "3");
    EXPECT_EQ(rt::ini_read(path(), "b", "Key"), "");
}
