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
    // Sorted, because the iterator promises no order and callers compare with fixed lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ZipArchive, ExtractsFoldersAndFilesWithTheirExecuteBit) {
    testsupport::TempDir dir;
    // The target folder must exist beforehand; extract_zip fails without it.
    fs::create_directory(dir.path() / "out");
    // "deep/er/file" has no folder entries before it, so its parents must be made on the way.
    // "./dot" loses its first part, and the backslash in the last name counts as a separator,
    // giving out/win/style.
    ASSERT_TRUE(testsupport::write_zip((dir.path() / "good.zip").string(),
                                       {ZipEntry::program("x.exe", "program"),
                                        ZipEntry::folder("docs/"),
                                        {"docs/read me.txt", "hello"},
                                        {"deep/er/file", "deep"},
                                        {"./dot", "dot"},
                                        {"win\\style", "backslash"}}));
    // 1 means the whole archive was extracted, 0 that it was not.
    EXPECT_EQ(rt::extract_zip(rt::program_path((dir.path() / "good.zip").string()),
                              rt::program_path((dir.path() / "out").string())),
              1);
    EXPECT_EQ(dir.read("out/x.exe"), "program");
    // The bit comes from the mode stored with the entry, as ZipEntry::program sets it.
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
    // Each bad name carries "escaped", which the search below relies on. "sub/../../escaped"
    // starts harmlessly: sub/.. is out again, and the second .. leads to the folder above it. With
    // the link, "link" points from out to that same folder, so "link/escaped" would land there
    // without any .. in its own name.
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
        // The search covers the parent of out, where the .. names would land, as well as out
        // itself, where "C:escaped" could turn up as a plain file. Files extracted before the bad
        // entry, such as ok.txt, are not checked either way.
        std::vector<std::string> outside = listing(dir.path());
        EXPECT_EQ(std::count_if(outside.begin(), outside.end(),
                                [](const std::string& n) { return n.find("escaped") != n.npos; }),
                  0)
            << c.what;
        for (const std::string& name : listing(dir.path() / "out"))
            EXPECT_FALSE(fs::is_symlink(dir.path() / "out" / name)) << c.what << ": " << name;
    }
    // This path lies outside the temp folders, so the listings cannot see it. A file left there by
    // an earlier failed run fails this check too.
    EXPECT_FALSE(fs::exists("/tmp/lanmei-zip-escaped"));
}

TEST(ZipArchive, NeverWritesThroughALinkAlreadyInTheFolder) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "out");
    fs::create_directory(dir.path() / "elsewhere");
    // These links are in place before extraction, so checking the names in the archive is not
    // enough: "sub/escaped" and "file" are both harmless names.
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out" / "sub");
    // The target does not exist. Opening the link to create a file would make it, and the empty
    // folder check at the end would notice.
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
    // This archive is sound; only its destination is missing, and that alone must give 0.
    ASSERT_TRUE(testsupport::write_zip((dir.path() / "a.zip").string(), {{"a", "a"}}));
    EXPECT_EQ(rt::extract_zip(rt::program_path((dir.path() / "a.zip").string()),
                              rt::program_path((dir.path() / "no-folder").string())),
              0);
}

namespace {

// Bytes that deflate cannot shrink.
std::string incompressible(std::size_t size) {
    std::string bytes(size, '\0');
    // The seed is fixed, so every run packs the same bytes. It must not be zero: shifts and xors
    // of zero stay zero, and the result would shrink to almost nothing.
    std::uint32_t state = 2463534242u;
    for (char& c : bytes) {
        // One xorshift step on 32 bits; bits shifted out at the top are dropped, which is well
        // defined for an unsigned type.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Only the low eight bits of each state are kept.
        c = static_cast<char>(state);
    }
    return bytes;
}

} // namespace

TEST(ZipArchive, OneEntryLeavesTheArchiveAndNothingElse) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "out");
    // The name must match in full, so "sub/x.exe" is passed over although its last part fits. Of
    // the two entries named x.exe the first one wins, as the content check below shows.
    ASSERT_TRUE(testsupport::write_zip((dir.path() / "x.zip").string(),
                                       {{"peizi.ini", "settings"},
                                        ZipEntry::folder("docs/"),
                                        {"sub/x.exe", "nested"},
                                        ZipEntry::program("x.exe", "program"),
                                        {"x.exe", "a second one"},
                                        {"after", "after"}}));
    EXPECT_EQ(rt::extract_zip_entry(rt::program_path((dir.path() / "x.zip").string()), "x.exe",
                                    rt::program_path((dir.path() / "out").string()), {}),
              rt::ZipEntryExtraction::Extracted);
    EXPECT_EQ(listing(dir.path() / "out"), std::vector<std::string>{"x.exe"});
    EXPECT_EQ(dir.read("out/x.exe"), "program");
}

TEST(ZipArchive, OneEntryWithinItsLimitsOrNotAtAll) {
    // Random bytes keep the ratio near 1, so cases with this text can fail only on the byte limit.
    const std::string big = incompressible(4000);
    // The order is entries, unpacked bytes, then the highest allowed ratio of unpacked to packed
    // size.
    auto limits = [](std::int64_t entries, std::int64_t bytes, std::int64_t ratio) {
        return rt::ZipLimits{entries, bytes, ratio};
    };
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        rt::ZipLimits limits;
        rt::ZipEntryExtraction expected;
    };
    using enum rt::ZipEntryExtraction;
    // Limits are inclusive: x.exe as third entry passes a limit of 3, and 4000 bytes pass 4000 but
    // not 3999. Entries before the wanted one count too, so 4000 bytes and then 1 make 4001, over
    // 4000. A bad name before it spoils the archive even though x.exe follows. A mebibyte of zeros
    // deflates to roughly a thousandth, so it breaks a ratio of 100 and passes 10000; the byte
    // limit of 1 << 30 is far off, leaving the ratio to decide.
    const Case cases[] = {
        {"only other names",
         {{"y.exe", "y"}, {"sub/x.exe", "x"}, ZipEntry::folder("x.exe/")},
         {},
         NotFound},
        {"an empty archive", {}, {}, NotFound},
        {"a .. part before it", {{"../escaped", "bad"}, {"x.exe", "x"}}, {}, Damaged},
        {"an absolute name before it",
         {{"/tmp/lanmei-zip-escaped", "bad"}, {"x.exe", "x"}},
         {},
         Damaged},
        {"entries up to the limit",
         {{"a", "a"}, {"b", "b"}, {"x.exe", "x"}},
         limits(3, 100, 100),
         Extracted},
        {"one entry too many",
         {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"x.exe", "x"}},
         limits(3, 100, 100),
         OverLimits},
        {"bytes up to the limit", {{"x.exe", big}}, limits(10, 4000, 100), Extracted},
        {"more bytes than the limit", {{"x.exe", big}}, limits(10, 3999, 100), OverLimits},
        {"bytes of the entries passed over count",
         {{"before", big}, {"x.exe", "x"}},
         limits(10, 4000, 100),
         OverLimits},
        {"a bomb", {{"x.exe", std::string(1 << 20, '\0')}}, limits(10, 1 << 30, 100), OverLimits},
        {"a bomb passed over",
         {{"before", std::string(1 << 20, '\0')}, {"x.exe", "x"}},
         limits(10, 1 << 30, 100),
         OverLimits},
        {"the same packed loosely",
         {{"x.exe", std::string(1 << 20, '\0')}},
         limits(10, 1 << 30, 10000),
         Extracted},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        // A fresh folder for each case, so the listing below shows what this extraction alone
        // left.
        fs::create_directory(dir.path() / "out");
        ASSERT_TRUE(testsupport::write_zip((dir.path() / "x.zip").string(), c.entries)) << c.what;
        EXPECT_EQ(rt::extract_zip_entry(rt::program_path((dir.path() / "x.zip").string()), "x.exe",
                                        rt::program_path((dir.path() / "out").string()), c.limits),
                  c.expected)
            << c.what;
        // The wanted entry alone, and only when it came whole.
        EXPECT_EQ(listing(dir.path() / "out"), c.expected == Extracted
                                                   ? std::vector<std::string>{"x.exe"}
                                                   : std::vector<std::string>{})
            << c.what;
    }
    EXPECT_FALSE(fs::exists("/tmp/lanmei-zip-escaped"));
}

TEST(ZipArchive, OneEntryFromWhatIsNoArchive) {
    testsupport::TempDir dir;
    dir.write("not.zip", "this is not an archive");
    std::string out = rt::program_path(dir.native());
    // Both give Damaged, not NotFound: that answer is kept for an archive that could be read and
    // lacks the entry.
    for (const char* name : {"not.zip", "missing.zip"})
        EXPECT_EQ(
            rt::extract_zip_entry(rt::program_path((dir.path() / name).string()), "x.exe", out, {}),
            rt::ZipEntryExtraction::Damaged)
            << name;
}

// The same kinds of limit applied to extract_zip, which reports only 1 or 0 and not which limit
// was hit.
TEST(ZipArchive, TheWholeArchiveStopsAtItsLimits) {
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        int expected;
    } cases[] = {
        {"within", {{"a", "a"}, {"b", std::string(1000, '\0')}}, 1},
        {"too many entries", {{"a", "a"}, {"b", "b"}, {"c", "c"}}, 0},
        {"too many bytes", {{"a", incompressible(2000)}}, 0},
        {"a bomb", {{"a", std::string(1 << 20, '\0')}}, 0},
    };
    // With at most 2 entries, 1500 bytes and a ratio of 100, the first case has 2 entries and 1001
    // bytes. Three one-byte entries fail on their number alone, and 2000 bytes that do not shrink
    // fail on size alone. The bomb is over both the byte limit and the ratio, so it does not show
    // which of them stopped it.
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        fs::create_directory(dir.path() / "out");
        ASSERT_TRUE(testsupport::write_zip((dir.path() / "a.zip").string(), c.entries)) << c.what;
        EXPECT_EQ(rt::extract_zip(rt::program_path((dir.path() / "a.zip").string()),
                                  rt::program_path((dir.path() / "out").string()),
                                  rt::ZipLimits{2, 1500, 100}),
                  c.expected)
            << c.what;
    }
}
