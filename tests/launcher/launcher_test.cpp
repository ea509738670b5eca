// The launcher's start, on packages built by the test or by the packer.
#include "launcher.h"
#include "package_format.h"
#include "unpacked_record.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

using testsupport::read_bytes;
using testsupport::write_bytes;

// Gives the bytes of a small library from the build's TEST_KERNEL_DIR, to be packed as a kernel.
// The variants used here are "a" and "b", which print different letters, and "no_export" and
// "null_interface", which fail at the interface.
std::string kernel(const char* variant) {
    return read_bytes(fs::path(TEST_KERNEL_DIR) / (std::string("test_kernel_") + variant + ".so"));
}

// Gives a zlib stream for the tests that state the unpacked size themselves, rightly or wrongly,
// through build_package_from_stream.
std::string deflate(const std::string& bytes) {
    // size is first the room available, the most the compressed data can need; compress2 replaces
    // it with the length really written, and the resize cuts the unused end off.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string stream(size, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
              reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
    stream.resize(size);
    return stream;
}

// Wraps the launcher's own append function so that a field can be joined to others inside one
// expression.
std::string le32(std::uint32_t value) {
    std::string out;
    launcher::append_le32(out, value);
    return out;
}

// The test kernels print the image they are handed as text.
constexpr char marker_image[] = "LANMEI-PROGRAM-IMAGE";

struct Outcome {
    std::string out, error;
};

// Gives each test a private runtime folder and runs the launcher inside the test process. A test
// builds a package, packed() puts it behind filler bytes in a file, and run() starts that file and
// returns what it printed. Files unpacked by one start stay until TearDown, so a test can start
// again over the same folder.
class LauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lanmei-launcher-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        // The launcher unpacks below XDG_RUNTIME_DIR, so pointing it here lets the tests look at
        // the written files and keeps them out of the user's real runtime folder.
        runtime_dir = dir / "run";
        fs::create_directory(runtime_dir);
        fs::permissions(runtime_dir, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
        // Errors would also open message boxes on a developer's desktop.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        // With an error code, a failed removal doesn't throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // An "executable": some bytes of program, then the package.
    fs::path packed(const std::string& package, std::size_t program_bytes = 2000) {
        // The counter gives each packed file a new name, so several starts in one test don't
        // overwrite each other's file. With program_bytes 0 the file is the package alone, which
        // the size cases need.
        fs::path file = dir / ("packed" + std::to_string(counter++));
        write_bytes(file, std::string(program_bytes, '\x90') + package);
        return file;
    }
    Outcome run(const fs::path& file) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // A kernel in the package is loaded into this very process and stays a concern for later
        // steps: a test that swaps the kernel file must not write over the one in use.
        int code = launcher::run_launcher_from(file.string(), marker_image);
        // Braces evaluate from left to right, so standard output is collected first. Both captures
        // end before the check of the code below, so a failure there is shown and not swallowed.
        Outcome outcome{::testing::internal::GetCapturedStdout(),
                        ::testing::internal::GetCapturedStderr()};
        EXPECT_EQ(code, 0);
        return outcome;
    }
    // For packages expected to fail: only the error text is returned, and standard output is
    // dropped.
    std::string run_error(const std::string& package, std::size_t program_bytes = 2000) {
        return run(packed(package, program_bytes)).error;
    }
    static std::string error(const char* text) { return std::string("Error: ") + text + "\n"; }

    fs::path dir, runtime_dir;
    int counter = 0;
};

} // namespace

TEST_F(LauncherTest, KernelFromAPackageRunsWithTheProgramImage) {
    // The number 4 names the folder, which is why the second file is looked for in E_N4. That file
    // shows that more than the kernel is unpacked.
    Outcome outcome = run(packed(launcher::build_package(
        {{"krnln.fnr", kernel("a")}, {"other.dll", "x"}}, 4, "", 0x12345678)));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.out, "kernel A ran with image LANMEI-PROGRAM-IMAGE\n");
    EXPECT_EQ(read_bytes(runtime_dir / "E_N4" / "other.dll"), "x");
}

// The last 8 bytes of a file are the trailer: the block's length, then a magic number. Each row
// breaks one rule about them or about the block they name, and the message tells which stage
// refused the file.
TEST_F(LauncherTest, TrailerChecks) {
    std::string good = launcher::build_package({{"krnln.fnr", kernel("a")}}, 1, "", 7);
    // Cutting the 8 trailer bytes leaves the bare block, to which the rows attach trailers of
    // their own.
    std::string block = good.substr(0, good.size() - 8);
    std::string other_first_field = good;
    // One flipped bit spoils the block's first field while its length and trailer stay right, so
    // only the check of the block itself can fail.
    other_first_field[0] ^= 1;
    // A trailer that passes its own checks in any file longer than 12 bytes, naming a block of 4
    // program bytes: a file that gets past the size rule fails on the block's first field.
    const std::string valid_trailer = le32(4) + le32(launcher::package_magic);
    const char* invalid = "Invalid data in the file!";
    const char* unreadable_block = "Failed to read file or invalid data in file!";
    // The rows sit on the limits. 992 filler bytes and a trailer of 8 make 1000, so the trailer
    // starts at 992 and is refused; 1000 and 8 make 1008, it starts at 1000 and is accepted. A
    // length of block plus 2000 equals the file size less 8, the first value that is too large.
    // 0xFFFFFFF0 is -16 when read as signed.
    struct Case {
        const char* what;
        std::string file;
        std::size_t program_bytes;
        const char* message;
    } cases[] = {
        // The size rule: the trailer must start at 1000 or later.
        {"8 bytes", std::string(8, 'x'), 0, invalid},
        {"1007 bytes", std::string(1007, 'x'), 0, invalid},
        {"exactly 1000 bytes", std::string(8, 'x'), 992, invalid},
        {"exactly 1000 bytes with a valid trailer", valid_trailer, 992, invalid},
        {"1007 bytes with a valid trailer", std::string(991, 'x') + valid_trailer, 0, invalid},
        {"1008 bytes with a valid trailer", valid_trailer, 1000, unreadable_block},
        // The trailer's own fields.
        {"wrong trailer magic",
         block + le32(static_cast<std::uint32_t>(block.size())) + le32(0x829AB7A6), 2000, invalid},
        {"length not smaller than size - 8",
         block + le32(static_cast<std::uint32_t>(block.size() + 2000)) +
             le32(launcher::package_magic),
         2000, invalid},
        {"negative length", block + le32(0xFFFFFFF0u) + le32(launcher::package_magic), 2000,
         invalid},
        {"length below 4", block + le32(3) + le32(launcher::package_magic), 2000, invalid},
        // The block it names.
        {"block with another first field", other_first_field, 2000, unreadable_block},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run_error(c.file, c.program_bytes), error(c.message)) << c.what;
}

// These packages have a sound trailer and fail further in: at the stated size, at the
// decompression or at the folder name.
TEST_F(LauncherTest, PayloadChecks) {
    // The archive's true size is needed for the row that states one byte less. Its stream is
    // whole, so only the stated size can make that row fail.
    std::string archive = launcher::build_archive({{"krnln.fnr", "k"}});
    std::string stream = deflate(archive);
    struct Case {
        const char* what;
        std::string package;
        const char* message;
    } cases[] = {
        {"stated size 0", launcher::build_package_from_stream(stream, 0, 1, "", 9),
         "Invalid data in the file!"},
        {"inflates past the stated size",
         launcher::build_package_from_stream(stream, static_cast<std::uint32_t>(archive.size() - 1),
                                             1, "", 9),
         "Failed to decompress data!"},
        {"broken stream", launcher::build_package_from_stream("not zlib at all", 100, 1, "", 9),
         "Failed to decompress data!"},
        {"folder name that climbs",
         launcher::build_package({{"krnln.fnr", "k"}}, 1, "../escape", 9),
         "Invalid data in the file!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run_error(c.package), error(c.message)) << c.what;

    // A block too short for its fields: "L - 20 must be greater than 0".
    std::string tiny_block =
        le32(launcher::package_magic) + le32(1) + le32(0) + std::string(8, '\0');
    // The block is three fields of 4 bytes and 8 more, 20 in all, so L - 20 is 0 and just misses
    // the rule.
    EXPECT_EQ(run_error(tiny_block + le32(static_cast<std::uint32_t>(tiny_block.size())) +
                        le32(launcher::package_magic)),
              error("Invalid data in the file!"));
    // The second magic must follow the folder name.
    std::string wrong_magic = launcher::build_package({{"krnln.fnr", "k"}}, 1, "", 0);
    wrong_magic[12 + 1] ^= 0x01; // the first byte of the second magic (key 0: unscrambled as is)
    EXPECT_EQ(run_error(wrong_magic), error("Invalid data in the file!"));
}

// The first folder is named after the number, 26 being 1A in hexadecimal. The second package has
// the same number but brings a name, and the name is used.
TEST_F(LauncherTest, FolderNames) {
    run(packed(launcher::build_package({{"a.txt", "1"}}, 26, "", 0xA5A5A5A5)));
    EXPECT_TRUE(fs::exists(runtime_dir / "E_N1A" / "a.txt"));
    run(packed(launcher::build_package({{"a.txt", "1"}}, 26, "MyFolder", 3)));
    EXPECT_TRUE(fs::exists(runtime_dir / "MyFolder" / "a.txt"));
    struct stat info {};
    ASSERT_EQ(stat((runtime_dir / "MyFolder").c_str(), &info), 0);
    // The mask drops the file type bits. The folder must be open to its owner alone, whatever the
    // umask of the test run.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Kernel names are matched without regard to case, and the last match in the package counts. The
// failing rows go one step further each: no kernel, a file that can't be loaded, a library without
// the function, and a function that answers 0.
TEST_F(LauncherTest, KernelNamesAndInterfaces) {
    struct Case {
        const char* what;
        std::vector<launcher::PackageFile> files;
        const char* out;
        const char* message;
    } cases[] = {
        {"upper-case name",
         {{"KRNLN.FNR", kernel("a")}},
         "kernel A ran with image LANMEI-PROGRAM-IMAGE\n",
         nullptr},
        {"both names, the later wins",
         {{"krnln.fne", kernel("a")}, {"Krnln.Fnr", kernel("b")}},
         "kernel B ran with image LANMEI-PROGRAM-IMAGE\n",
         nullptr},
        {"no kernel", {{"one.dll", "1"}, {"two.dll", "2"}}, "", "Not found the kernel library!"},
        {"not a library", {{"krnln.fnr", "not an ELF file"}}, "", "Failed to load kernel library!"},
        {"no GetNewSock",
         {{"krnln.fnr", kernel("no_export")}},
         "",
         "The kernel library is invalid!"},
        {"GetNewSock answers 0",
         {{"krnln.fnr", kernel("null_interface")}},
         "",
         "The interface of kernel library is invalid!"},
    };
    // A new number for each row gives it a folder of its own, from E_N64 for 100 upwards, so files
    // of an earlier row can't make a later one pass.
    std::uint32_t number = 100;
    for (const Case& c : cases) {
        Outcome outcome = run(packed(launcher::build_package(c.files, number, "", 0xDEADBEEF)));
        EXPECT_EQ(outcome.out, c.out) << c.what;
        EXPECT_EQ(outcome.error, c.message ? error(c.message) : "") << c.what;
        // This runs for the failing rows too: the files are written before the kernel is looked
        // for or loaded. The names keep the case they had in the package.
        for (const launcher::PackageFile& file : c.files)
            EXPECT_EQ(read_bytes(runtime_dir / launcher::default_folder_name(number) / file.name),
                      file.content)
                << c.what << ": every file is written";
        ++number;
    }
}

TEST_F(LauncherTest, ArchiveEntriesThatRunPastTheEndOrAreNotPlainNames) {
    // A good entry stands before the cut ones, so the walk has to notice trouble after it has
    // already accepted something.
    std::string good_entry = launcher::build_archive({{"a.txt", "1"}});
    struct Case {
        const char* what;
        std::string archive;
    } cases[] = {
        {"size past the end", good_entry + std::string("b.txt\0", 6) + le32(100) + "short"},
        {"name without its end", good_entry + "c.txt"},
        {"size field cut", good_entry + std::string("d.txt\0", 6) + "\x01\x00"},
        {"a folder in the name", launcher::build_archive({{"sub/e.txt", "1"}})},
        {"a backslash", launcher::build_archive({{"sub\\e.txt", "1"}})},
        {"dot dot", launcher::build_archive({{"..", "1"}})},
        {"empty name", launcher::build_archive({{"", "1"}})},
    };
    for (const Case& c : cases) {
        // Each archive is checked twice: by the walk alone, and below through a whole start, which
        // must turn the refusal into the error message.
        EXPECT_FALSE(launcher::walk_archive(c.archive)) << c.what;
        // The stated size is the archive's real size, so decompression succeeds and the refusal
        // can only come from the entries.
        std::string package = launcher::build_package_from_stream(
            deflate(c.archive), static_cast<std::uint32_t>(c.archive.size()), 5, "", 1);
        EXPECT_EQ(run_error(package), error("Invalid data in the file!")) << c.what;
    }
    // The entry that ran past the end must not leave a shortened file behind.
    EXPECT_FALSE(fs::exists(runtime_dir / "E_N5" / "b.txt"));
}

// The folder's name is fixed by the package, so somebody else could create it first. The test does
// so in several ways and expects a refusal each time, then makes the folder good again and expects
// the start to succeed.
TEST_F(LauncherTest, PlantedFoldersAreRefusedAndPlantedKernelsReplaced) {
    std::string package = launcher::build_package({{"krnln.fnr", kernel("a")}}, 1, "Shared", 1);
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", runtime_dir / "Shared");
    Outcome linked = run(packed(package));
    EXPECT_EQ(linked.error, error("Can't retrieve the temporary directory!")) << "a link";
    EXPECT_EQ(linked.out, "");
    // An error message alone would not be enough: nothing may have been written through the link.
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    // Removes the link itself, not the folder it leads to, and frees the name for the real folder
    // below.
    fs::remove(runtime_dir / "Shared");

    fs::create_directory(runtime_dir / "Shared");
    fs::permissions(runtime_dir / "Shared",
                    fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    EXPECT_EQ(run(packed(package)).error, error("Can't retrieve the temporary directory!"))
        << "mode 0777";
    // Back to owner only, so that the next refusal can come only from the owner and not from the
    // mode.
    fs::permissions(runtime_dir / "Shared", fs::perms::owner_all);

    // Giving a folder to another user takes root's rights, so this part is skipped in an ordinary
    // run.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((runtime_dir / "Shared").c_str(), 65534, 65534), 0);
        EXPECT_EQ(run(packed(package)).error, error("Can't retrieve the temporary directory!"))
            << "another owner";
        // Root must own the folder again, or the last start would be refused as well.
        ASSERT_EQ(chown((runtime_dir / "Shared").c_str(), 0, 0), 0);
    }

    // A kernel planted in a good folder is replaced by the package's own.
    write_bytes(runtime_dir / "Shared" / "krnln.fnr", kernel("b"));
    // Kernel B lies in the folder and A in the package, so the printed letter tells which one was
    // loaded.
    Outcome replaced = run(packed(package));
    EXPECT_EQ(replaced.out, "kernel A ran with image LANMEI-PROGRAM-IMAGE\n");
    EXPECT_EQ(read_bytes(runtime_dir / "Shared" / "krnln.fnr"), kernel("a"));
}

// Names have to be read in steps of one or two bytes. A byte-by-byte search for a backslash would
// refuse good names, while skipping blindly over whatever follows a lead byte would let a slash
// through.
TEST_F(LauncherTest, GbkNamesAreReadACharacterAtATime) {
    // "癨" is B0 5C in GBK: its trail byte is the code of a backslash.
    const std::string gbk_with_backslash_trail = "\xB0\x5C";
    struct Case {
        const char* what;
        std::string name;
        bool plain;
    } cases[] = {
        {"trail byte 0x5C", gbk_with_backslash_trail + ".dll", true},
        {"trail byte 0x5C at the end", "a" + gbk_with_backslash_trail, true},
        {"a real backslash after it", gbk_with_backslash_trail + "\\x", false},
        {"a real slash after it", gbk_with_backslash_trail + "/x", false},
        {"dot dot after it", gbk_with_backslash_trail + "..", false},
        {"a lead byte before a slash", "\x81/x", false},
        {"a lead byte before a dot", "\x81..", false},
        {"a lead byte at the end", "a\xB0", false},
        {"dot dot", "..", false},
        {"dot dot inside", "a..b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher::is_plain_name(c.name), c.plain) << c.what;

    const std::string folder = gbk_with_backslash_trail;
    const std::string library = gbk_with_backslash_trail + ".dll";
    // The same name now goes through a whole start, as folder and as file, to show that packing
    // and unpacking keep its bytes.
    Outcome outcome = run(packed(
        launcher::build_package({{library, "x"}, {"krnln.fnr", kernel("a")}}, 1, folder, 5)));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.out, "kernel A ran with image LANMEI-PROGRAM-IMAGE\n");
    EXPECT_EQ(read_bytes(runtime_dir / folder / library), "x");
}

TEST_F(LauncherTest, LeftoversOfAnInterruptedStartAreRemoved) {
    // Yields a process id that belongs to no running process. The child leaves with _exit, so it
    // doesn't run the test program's exit handlers or flush its copied buffers.
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    // Until it is waited for, an ended child still holds its id and would look alive to a check by
    // signal.
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string ended_pid = std::to_string(ended);
    // The test runs the launcher in its own process; the parent is a process that runs.
    const std::string own_pid = std::to_string(getpid());
    const std::string running_pid = std::to_string(getppid());
    // A leftover is named after its file, then ".new." and a process id. It goes if that process
    // has ended or is the one starting now, and stays if another running process may still be
    // writing it. "notes.new.txt" and "12x" have no pure number at the end, so they are ordinary
    // files.
    struct Case {
        std::string name;
        bool stays;
    } cases[] = {
        {"krnln.fnr.new." + ended_pid, false},
        {"other.dll.new." + ended_pid, false},
        {"krnln.fnr.new." + own_pid, false}, // would stop this start from writing the kernel
        {"other.dll.new." + running_pid, true},
        {"notes.new.txt", true},
        {"other.dll.new.12x", true},
        {"other.dll", true},
    };
    const fs::path folder = runtime_dir / "Left";
    fs::create_directory(folder);
    // A folder that others can enter might be refused before any cleaning took place.
    fs::permissions(folder, fs::perms::owner_all);
    for (const Case& c : cases)
        write_bytes(folder / c.name, "half written");

    Outcome outcome =
        run(packed(launcher::build_package({{"krnln.fnr", kernel("a")}}, 1, "Left", 2)));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.out, "kernel A ran with image LANMEI-PROGRAM-IMAGE\n");
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(folder / c.name), c.stays) << c.name;
}

// Runs the real packer and the real packed program as processes of their own, so the program's
// image comes from the launcher itself and not from marker_image. There is no fixture here, hence
// the display variables are unset by hand.
TEST(LauncherProcess, PackedExecutableStartsTheKernel) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Removed on every way out of the test, a failed assertion included.
    testsupport::TempDir temp;
    const fs::path& dir = temp.path();
    // The copy gives the library the file name under which the launcher looks for a kernel.
    fs::copy_file(fs::path(TEST_KERNEL_DIR) / "test_kernel_a.so", dir / "krnln.fnr");
    std::string pack = std::string(PACKER_EXECUTABLE) + " " + LAUNCHER_EXECUTABLE + " " +
                       (dir / "lanmei").string() + " --number 0x2A --key 0x01020304 " +
                       (dir / "krnln.fnr").string();
    ASSERT_EQ(std::system(pack.c_str()), 0);
    // A folder name that climbs must be refused by the packer already, with a failing status and,
    // as checked below, no output file.
    EXPECT_NE(std::system((std::string(PACKER_EXECUTABLE) + " " + LAUNCHER_EXECUTABLE + " " +
                           (dir / "bad").string() + " --folder ../x --key 1 " +
                           (dir / "krnln.fnr").string() + " 2>/dev/null")
                              .c_str()),
              0);
    EXPECT_FALSE(fs::exists(dir / "bad"));

    fs::create_directory(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    // The variable is set for this one command only. Standard error is joined to the output, so
    // any error message would make the text comparison fail.
    std::string command =
        "XDG_RUNTIME_DIR=" + (dir / "run").string() + " " + (dir / "lanmei").string() + " 2>&1";
    FILE* output = popen(command.c_str(), "r");
    ASSERT_TRUE(output);
    char line[256] = {};
    std::string text;
    // Reading to the end before pclose lets the child write all it has. A line longer than the
    // buffer arrives in pieces, which joining puts together again.
    while (fgets(line, sizeof line, output))
        text += line;
    int status = pclose(output);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "kernel A ran with image LANMEI-PROGRAM-IMAGE\n");
    EXPECT_TRUE(fs::exists(dir / "run" / "E_N2A" / "krnln.fnr"));

    // The bare launcher, without a package, says so and still exits 0.
    FILE* bare = popen((std::string("XDG_RUNTIME_DIR=") + (dir / "run").string() + " " +
                        LAUNCHER_EXECUTABLE + " 2>&1")
                           .c_str(),
                       "r");
    std::string bare_text;
    while (fgets(line, sizeof line, bare))
        bare_text += line;
    EXPECT_EQ(WEXITSTATUS(pclose(bare)), 0);
    EXPECT_EQ(bare_text, "Error: Invalid data in the file!\n");
}

// A first start leaves a record, .unpacked, beside the files. Each row changes something, starts
// again and checks three things: what ran, whether the files match the package, and whether the
// record was left alone or written anew.
TEST_F(LauncherTest, LaterStartsOfTheSamePackageUseTheFilesTheFirstOneRecorded) {
    const std::vector<launcher::PackageFile> files = {{"krnln.fnr", kernel("a")},
                                                      {"ruffle.js", "script"}};
    const std::string ran_a = "kernel A ran with image LANMEI-PROGRAM-IMAGE\n";
    // Inode and change time together show whether a file is still the same untouched one. Writing
    // equal bytes again moves the change time, and a replacement normally has another inode, so
    // this sees what comparing contents would miss. lstat looks at a link itself and not at its
    // target.
    auto identity = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return std::make_tuple(info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    };
    struct Case {
        const char* what;
        // Done to the folder between the first start and the next.
        std::function<void(const fs::path& folder)> change;
        // The next start's package: the same one unless given.
        std::optional<std::vector<launcher::PackageFile>> next_files;
        bool damage_next = false;
        const char* out;
        const char* message; // null: none
        bool record_kept;    // the next start trusted the record and left it as it was
    } cases[] = {
        {"nothing changed",
         [](const fs::path&) {},
         {},
         false,
         "kernel A ran with image LANMEI-PROGRAM-IMAGE\n",
         nullptr,
         true},
        {"a file removed",
         [](const fs::path& f) { fs::remove(f / "ruffle.js"); },
         {},
         false,
         "kernel A ran with image LANMEI-PROGRAM-IMAGE\n",
         nullptr,
         false},
        {"a file written again with the same bytes",
         [](const fs::path& f) { write_bytes(f / "ruffle.js", "script"); },
         {},
         false,
         "kernel A ran with image LANMEI-PROGRAM-IMAGE\n",
         nullptr,
         false},
        {"the kernel replaced",
         [](const fs::path& f) {
             // By a rename: this process still runs the kernel from that file.
             write_bytes(f / "krnln.fnr.other", kernel("b"));
             fs::rename(f / "krnln.fnr.other", f / "krnln.fnr");
         },
         {},
         false,
         "kernel A ran with image LANMEI-PROGRAM-IMAGE\n",
         nullptr,
         false},
        {"a file replaced by a link",
         [](const fs::path& f) {
             // The target holds other bytes and lies outside the folder, so a start that trusted
             // the link would be caught by the content check or the file type check below.
             write_bytes(f.parent_path() / "elsewhere.js", "other");
             fs::remove(f / "ruffle.js");
             fs::create_symlink(f.parent_path() / "elsewhere.js", f / "ruffle.js");
         },
         {},
         false,
         "kernel A ran with image LANMEI-PROGRAM-IMAGE\n",
         nullptr,
         false},
        {"the record garbled",
         [](const fs::path& f) { write_bytes(f / ".unpacked", "garbage\n"); },
         {},
         false,
         "kernel A ran with image LANMEI-PROGRAM-IMAGE\n",
         nullptr,
         false},
        {"another package for the same folder", [](const fs::path&) {},
         std::vector<launcher::PackageFile>{{"krnln.fnr", kernel("a")}, {"ruffle.js", "script 2"}},
         false, "kernel A ran with image LANMEI-PROGRAM-IMAGE\n", nullptr, false},
        {"the same package damaged",
         [](const fs::path&) {},
         {},
         true,
         "",
         "Failed to decompress data!",
         true},
    };
    int row = 0;
    for (const Case& c : cases) {
        // Each row has its own folder, Reuse0, Reuse1 and so on, so its first start finds no
        // record from another row.
        const std::string folder_name = "Reuse" + std::to_string(row++);
        const fs::path folder = runtime_dir / folder_name;
        ASSERT_EQ(run(packed(launcher::build_package(files, 1, folder_name, 0x0BADF00D))).out,
                  ran_a)
            << c.what;
        ASSERT_TRUE(fs::exists(folder / ".unpacked")) << c.what;
        // Both identities are taken before the change, so a row that touches a file itself shows
        // up as different too.
        const auto record_before = identity(folder / ".unpacked");
        const auto kernel_before = identity(folder / "krnln.fnr");
        c.change(folder);

        const std::vector<launcher::PackageFile> next = c.next_files.value_or(files);
        // Number, folder name and key are those of the first start, so the files alone decide
        // whether this is the same package.
        std::string package = launcher::build_package(next, 1, folder_name, 0x0BADF00D);
        // Alters a byte in the middle and leaves the trailer whole. The folder and its record are
        // still good, yet the start must fail: a record doesn't excuse a damaged package.
        if (c.damage_next)
            package[package.size() / 2] ^= 0x5A;
        Outcome outcome = run(packed(package));
        EXPECT_EQ(outcome.out, c.out) << c.what;
        EXPECT_EQ(outcome.error, c.message ? error(c.message) : "") << c.what;
        // Works both ways: a trusted record must not be rewritten, and one that no longer fits
        // must be replaced.
        EXPECT_EQ(identity(folder / ".unpacked") == record_before, c.record_kept) << c.what;
        // A failed start ran no kernel, so the file checks are left to the rows that succeed.
        if (c.message)
            continue;
        for (const launcher::PackageFile& file : next) {
            // symlink_status doesn't follow links, so a link left in place of the file fails here
            // even if its target had the right bytes.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / file.name))) << c.what;
            EXPECT_EQ(read_bytes(folder / file.name), file.content) << c.what << ": " << file.name;
        }
        // Where the record was trusted, the kernel must be the very file of the first start and
        // not an equal copy written again.
        if (c.record_kept) {
            EXPECT_EQ(identity(folder / "krnln.fnr"), kernel_before) << c.what;
        }
    }
}

// The record is text, so the parser has to refuse whatever a cut or altered file could hold. First
// a good record goes out and back, then damaged variants are tried.
TEST(UnpackedRecordTest, FormatsAndParsesBackAndRefusesDamagedRecords) {
    // The numbers differ from each other, so fields that changed places would be noticed. One is
    // negative, and one name contains spaces, which also separate the fields.
    const launcher::UnpackedRecord record{
        1234,
        0xFEEDBEEF,
        "krnln.fnr",
        {{"krnln.fnr", {10, 20, 30, 40}}, {"a name with spaces.js", {1, 2, -3, 4}}}};
    std::optional<std::string> text = launcher::format_unpacked_record(record);
    ASSERT_TRUE(text);
    EXPECT_EQ(launcher::parse_unpacked_record(*text), record);

    const std::string good = *text;
    // Most rows are made from the good text, so each has one thing wrong. The second swaps only
    // the first line. "file 1 2 3 4 " has its four numbers but no name, and "file 1 2 3 name" is
    // one number short.
    struct Case {
        const char* what;
        std::string text;
    } damaged[] = {
        {"empty", ""},
        {"another format", "lanmei-unpacked 2" + good.substr(good.find('\n'))},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"no final line break", good.substr(0, good.size() - 1)},
        {"a number that is no number", "lanmei-unpacked 1\nblock x 1 \nkernel k\n"},
        {"a file line without its name", good + "file 1 2 3 4 \n"},
        {"a file line with a missing field", good + "file 1 2 3 name\n"},
    };
    for (const Case& c : damaged)
        EXPECT_FALSE(launcher::parse_unpacked_record(c.text)) << c.what;

    // A line break would split one entry into two lines that can't be read back, so such a name is
    // refused when the record is formatted.
    launcher::UnpackedRecord line_break = record;
    line_break.files[1].name = "two\nlines";
    EXPECT_FALSE(launcher::format_unpacked_record(line_break));
}
