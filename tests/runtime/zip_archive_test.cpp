// The zip component: what it writes, and the archives it refuses.
#include "runtime/files.h"
#include "runtime/zip_archive.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::ZipEntry;

namespace {

// Every path below the folder, symbolic links included but not followed.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ZipArchive, ExtractsFoldersAndFilesWithTheirExecuteBit) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "out");
    ASSERT_TRUE(testsupport::write_zip((dir.path() / "good.zip").string(),
                                       {ZipEntry::program("x.exe", "program"),
                                        ZipEntry::folder("docs/"),
                                        {"docs/read me.txt", "hello"},
                                        {"deep/er/file", "deep"},
                                        {"./dot", "dot"},
                                        {"win\\style", "backslash"}}));
    EXPECT_EQ(rt::extract_zip(rt::program_path((dir.path() / "good.zip").string()),
                              rt::program_path((dir.path() / "out").string())),
              1);
    EXPECT_EQ(dir.read("out/x.exe"), "program");
    EXPECT_NE(fs::status(dir.path() / "out/x.exe").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(dir.read("out/docs/read me.txt"), "hello");
    EXPECT_EQ(dir.read("out/deep/er/file"), "deep");
    EXPECT_EQ(dir.read("out/dot"), "dot");
    EXPECT_EQ(dir.read("out/win/style"), "backslash");
}

TEST(ZipArchive, RefusesEntriesThatCouldLeaveTheFolder) {
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
    };
    const Case cases[] = {
        {"a .. part", {{"ok.txt", "ok"}, {"../escaped", "bad"}}},
        {"a .. part inside", {{"sub/../../escaped", "bad"}}},
        {"a backslash .. part", {{"sub\\..\\..\\escaped", "bad"}}},
        {"an absolute name", {{"/tmp/lanmei-zip-escaped", "bad"}}},
        {"a drive name", {{"C:escaped", "bad"}}},
        {"a link out and a file written through it",
         {ZipEntry::link("link", ".."), {"link/escaped", "bad"}}},
        {"a link alone", {ZipEntry::link("link", "/etc/passwd")}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        fs::create_directory(dir.path() / "out");
        fs::path archive = dir.path() / "hostile.zip";
        ASSERT_TRUE(testsupport::write_zip(archive.string(), c.entries)) << c.what;
        EXPECT_EQ(rt::extract_zip(rt::program_path(archive.string()),
                                  rt::program_path((dir.path() / "out").string())),
                  0)
            << c.what;
        std::vector<std::string> outside = listing(dir.path());
        EXPECT_EQ(std::count_if(outside.begin(), outside.end(),
                                [](const std::string& n) { return n.find("escaped") != n.npos; }),
                  0)
            << c.what;
        for (const std::string& name : listing(dir.path() / "out"))
            EXPECT_FALSE(fs::is_symlink(dir.path() / "out" / name)) << c.what << ": " << name;
    }
    EXPECT_FALSE(fs::exists("/tmp/lanmei-zip-escaped"));
}

TEST(ZipArchive, NeverWritesThroughALinkAlreadyInTheFolder) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "out");
    fs::create_directory(dir.path() / "elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out" / "sub");
    fs::create_symlink(dir.path() / "elsewhere" / "target", dir.path() / "out" / "file");
    for (const char* name : {"sub/escaped", "file"}) {
        ASSERT_TRUE(testsupport::write_zip((dir.path() / "a.zip").string(), {{name, "bad"}}));
        EXPECT_EQ(rt::extract_zip(rt::program_path((dir.path() / "a.zip").string()),
                                  rt::program_path((dir.path() / "out").string())),
                  0)
            << name;
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

TEST(ZipArchive, UnreadableArchivesFail) {
    testsupport::TempDir dir;
    dir.write("not.zip", "this is not an archive");
    std::string out = rt::program_path(dir.native());
    EXPECT_EQ(rt::extract_zip(rt::program_path((dir.path() / "not.zip").string()), out), 0);
    EXPECT_EQ(rt::extract_zip(rt::program_path((dir.path() / "missing.zip").string()), out), 0);
    ASSERT_TRUE(testsupport::write_zip((dir.path() / "a.zip").string(), {{"a", "a"}}));
    EXPECT_EQ(rt::extract_zip(rt::program_path((dir.path() / "a.zip").string()),
                              rt::program_path((dir.path() / "no-folder").string())),
              0);
}
