// Publishing the library as a static tree: the names each file is asked for by, the names that
// are refused or clash, and the tool writing the tree whole or not at all.
#include "runtime/text.h"
#include "static_tree.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using namespace rt::literals;

namespace {

// Runs lanmei-publish; its exit status and what it wrote to standard error.
struct ToolRun {
    // An exit status lies between 0 and 255, so -1 stands for a tool that could not be started or
    // was ended by a signal.
    int status = -1;
    std::string errors;
};
ToolRun run_publish(const std::vector<std::string>& arguments, const testsupport::TempDir& temp) {
    std::vector<std::string> words = {LANMEI_PUBLISH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of `words`, so that vector must not change until the tool
    // has started. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string errors_file = (temp.path() / "errors.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 goes to a file, which the tool can fill without anyone reading meanwhile.
    // Standard output is thrown away below.
    posix_spawn_file_actions_addopen(&actions, 2, errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ToolRun run;
    // posix_spawn returns 0 on success and takes the path as given, without searching PATH.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // The tool must have ended before the file is read below, or its messages could be
        // incomplete.
        waitpid(child, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.errors = testsupport::read_bytes(errors_file);
    // The file lies in the directory whose entries the tests count, so it must be gone before they
    // look.
    fs::remove(errors_file);
    return run;
}

struct stat status_of(const fs::path& file) {
    // The struct starts zeroed and stat's result is not checked, so a missing file gives mode 0
    // and fails the permission check of its caller.
    struct stat info {};
    stat(file.c_str(), &info);
    return info;
}

// Names that read as two: the UTF-8 bytes of 小熊.swf are the GBK bytes of 灏忕唺.swf, and the
// GBK bytes of 写 (D0 B4) are the UTF-8 bytes of the Cyrillic д.
const std::string bear = "小熊.swf", bear_as_gbk = "灏忕唺.swf";

} // namespace

TEST(RequestNames, EachFileIsAskedForByItsUtf8AndItsGbkBytes) {
    struct Case {
        std::string name;
        std::string gbk; // empty: GBK cannot hold the name
    } cases[] = {
        {"gy.htm", "gy.htm"},
        {"a b&'.txt", "a b&'.txt"},
        {bear, "小熊.swf"_gbk},
        {"故事/月亮.txt", "故事/月亮.txt"_gbk},
        {"誠.mp3", "\xD5\x5C.mp3"}, // a GBK trail byte that is "\"
        {"😀.mp3", ""},
        {"한글.mp3", ""},
    };
    for (const Case& c : cases) {
        service::RequestNames names = service::request_names_of(c.name);
        // A name that GBK cannot hold is not refused: its GBK form is just empty. The backslash
        // byte in the GBK form of 誠 is no reason to refuse either, though a real backslash in a
        // name is.
        EXPECT_EQ(names.refusal, "") << c.name;
        EXPECT_EQ(names.utf8, c.name);
        EXPECT_EQ(names.gbk, c.gbk) << c.name;
    }
}

TEST(RequestNames, NamesOurServiceWouldNotServeAreRefused) {
    // The names fall into groups: empty or absolute ones, those with dot or empty segments,
    // control characters, a backslash, and bytes that are not proper UTF-8 or hold the replacement
    // character.
    for (const char* name :
         {"", "/etc/passwd", "../lmxw.asp", "a/../b", "a//b", "./a", "a/", "tab\there.txt",
          "del\x7F.txt", "line\n.txt", "back\\slash.txt", "\xB0\xE6.swf" /* GBK bytes on disk */,
          "\xC0\xAF.txt" /* overlong "/" */, "\xED\xA0\x80.txt" /* a surrogate */,
          "\xEF\xBF\xBD.txt" /* U+FFFD */})
        EXPECT_NE(service::request_names_of(name).refusal, "") << service::printable_name(name);
}

TEST(PublicationPlan, NamesThatReadAsTwoAreReportedNotGuessed) {
    // If the conversion gave another name, the cases below would hold no clash and their counts
    // would mean nothing, so the test stops here.
    ASSERT_EQ(rt::gbk_to_utf8(bear), bear_as_gbk) << "the pair this test relies on";
    struct Case {
        const char* what;
        std::vector<std::string> files;
        // A pair that clashes counts as one problem, not one per file. The last case has two pairs
        // and an innocent gy.htm, which makes 2. In the folder case, 写 would need the name д for a
        // file where д is already a folder.
        size_t problems;
    } cases[] = {
        {"distinct names", {bear, "月亮.txt", "gy.htm", "😀.mp3"}, 0},
        {"one's GBK name is another's UTF-8 name", {bear, bear_as_gbk}, 1},
        {"the same, one character", {"写.txt", "д.txt"}, 1},
        {"a GBK name that is another's folder", {"写", "д/a.txt"}, 1},
        {"two clashes", {bear, bear_as_gbk, "写.txt", "д.txt", "gy.htm"}, 2},
    };
    for (const Case& c : cases) {
        // Each case gets an empty library, so the files of one case cannot clash with those of
        // another.
        testsupport::TempDir library;
        for (const std::string& file : c.files)
            library.write(file, file);
        service::PublicationPlan plan = service::plan_publication(library.path());
        EXPECT_EQ(plan.problems.size(), c.problems) << c.what;
        // rfind with position 0 looks at the start of the text only, so this checks the prefix.
        for (const std::string& problem : plan.problems)
            EXPECT_EQ(problem.rfind("clash: ", 0), 0u) << problem;
    }
}

TEST(PublicationPlan, LinksAreFollowedOnlyToFilesInsideTheLibrary) {
    testsupport::TempDir outside, library;
    outside.write("secret.txt", "secret");
    library.write("real.txt", "real");
    fs::create_symlink(library.path() / "real.txt", library.path() / "inside.txt");
    fs::create_symlink(outside.path() / "secret.txt", library.path() / "outside.txt");
    fs::create_directory(library.path() / "folder");
    // The target is inside the library, yet a link to a folder is reported all the same; only
    // links to files are followed.
    fs::create_directory_symlink(library.path() / "folder", library.path() / "linked-folder");
    service::PublicationPlan plan = service::plan_publication(library.path());
    // Exactly two problems means that inside.txt was accepted. The indexes below also fix their
    // order, linked-folder before outside.txt.
    ASSERT_EQ(plan.problems.size(), 2u);
    EXPECT_NE(plan.problems[0].find("linked-folder"), std::string::npos);
    EXPECT_NE(plan.problems[1].find("outside.txt"), std::string::npos);
}

TEST(PublishTool, WritesTheEntryPageAndBothNamesAsOneCopyOfItsOwn) {
    testsupport::TempDir temp;
    temp.write("library/lmwz/" + bear, "movie");
    temp.write("library/lmwz/gy.htm", "<p>about</p>");
    temp.write("library/lmwz/故事/月亮.txt", "moon");
    temp.write("library/lmwz/😀.mp3", "song");
    temp.write("library/db/lanmei.sqlite", "database");
    const fs::path library = temp.path() / "library", out = temp.path() / "out";

    // The base is given without a slash at its end, and the entry page checked below has one
    // added.
    ToolRun run = run_publish({"--base", "http://cdn.example/lanmei", library, out}, temp);
    ASSERT_EQ(run.status, 0) << run.errors;
    // The whole text is compared, so this note is the one message allowed. It does not make the
    // tool fail.
    EXPECT_EQ(run.errors, "lanmei-publish: note: only UTF-8 clients can fetch 😀.mp3: GBK "
                          "cannot hold its name\n");
    EXPECT_EQ(testsupport::read_bytes(out / "lmxw.asp"), "http://cdn.example/lanmei/");
    // Both names are one copy of the release's own, with the library file's time to the
    // nanosecond (ETags agree on every machine) and read-only.
    const fs::path source = library / "lmwz" / bear;
    const struct stat library_file = status_of(source);
    for (const fs::path& name : {out / "lmwz" / bear, out / "lmwz" / "小熊.swf"_gbk}) {
        const struct stat released = status_of(name);
        // Equal inode numbers mean that both names are hard links to one file. The next check
        // shows that this file is not the one in the library.
        EXPECT_EQ(released.st_ino, status_of(out / "lmwz" / bear).st_ino) << "one copy on disk";
        EXPECT_NE(released.st_ino, library_file.st_ino) << "never the library's own file";
        EXPECT_EQ(released.st_mtim.tv_sec, library_file.st_mtim.tv_sec);
        EXPECT_EQ(released.st_mtim.tv_nsec, library_file.st_mtim.tv_nsec);
        EXPECT_EQ(released.st_mode & 0777, 0444u);
    }
    // A write onto the library's file, in place as cp makes it, leaves the release as it was.
    {
        // Opening for reading and writing keeps the file and its inode and overwrites the five
        // bytes in place. Had the release been linked to this file, the read below would give
        // "MOVIE". The block closes the stream first, so the bytes are written by then.
        std::ofstream in_place(source, std::ios::binary | std::ios::in | std::ios::out);
        in_place << "MOVIE";
    }
    EXPECT_EQ(testsupport::read_bytes(out / "lmwz" / "小熊.swf"_gbk), "movie");
    // The folder's name is converted too, so the whole path must exist in GBK bytes.
    EXPECT_EQ(testsupport::read_bytes(out / "lmwz" / "故事/月亮.txt"_gbk), "moon");
    EXPECT_TRUE(fs::exists(out / "lmwz" / "gy.htm"));
    EXPECT_FALSE(fs::exists(out / "db")) << "the gateway is passed on, not published";
    std::vector<fs::path> beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.path()))
        beside.push_back(entry.path().filename());
    // The order of a directory listing is not defined, so it is sorted before the comparison. A
    // working folder left behind by the tool would show up here.
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<fs::path>{"library", "out"}));
}

TEST(PublishTool, RefusesAndWritesNothing) {
    testsupport::TempDir temp;
    temp.write("good/lmwz/gy.htm", "about");
    temp.write("clashing/lmwz/" + bear, "bear");
    temp.write("clashing/lmwz/" + bear_as_gbk, "other");
    temp.write("taken/keep.txt", "kept");
    // `out` must not exist before any case, while `taken` exists and holds a file that has to
    // survive.
    const std::string good = (temp.path() / "good").string(), out = (temp.path() / "out").string(),
                      taken = (temp.path() / "taken").string();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        // This is a part of the expected message. A nonzero status alone would also fit a tool
        // that did not start, so the text shows that it refused for the right reason.
        const char* said;
    } cases[] = {
        {"a clash", {"--base", "http://h/", (temp.path() / "clashing").string(), out}, "clash: "},
        {"a base the program would not believe", {"--base", "javascript:x", good, out}, "--base"},
        {"a base with a user name", {"--base", "http://u@h/", good, out}, "--base"},
        {"no library", {"--base", "http://h/", (temp.path() / "none").string(), out}, "cannot"},
        {"an existing output", {"--base", "http://h/", good, taken}, "already exists"},
        {"missing arguments", {"--base", "http://h/", good}, "usage"},
    };
    for (const Case& c : cases) {
        ToolRun run = run_publish(c.arguments, temp);
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.what << ": " << run.errors;
        // This also keeps the cases apart: if one left the output behind, the next would be
        // refused for that and not for its own fault.
        EXPECT_FALSE(fs::exists(out)) << c.what;
        EXPECT_EQ(testsupport::read_bytes(temp.path() / "taken/keep.txt"), "kept") << c.what;
        // The three entries are good, clashing and taken. The file with the tool's errors is
        // already removed by run_publish.
        size_t entries = std::distance(fs::directory_iterator(temp.path()), {});
        EXPECT_EQ(entries, 3u) << c.what << ": nothing left beside";
    }
}
