// The version record a program file carries, read back from files on disk.
#include "build_settings.h"
#include "runtime/files.h"
#include "runtime/version_record.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {
// Linux keeps this link pointing at the running binary, so the path holds whatever the working
// directory is. The test program is its own sample and must be built with the record in it.
std::string own_executable() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}
} // namespace

TEST(VersionRecord, ReadsTheRecordOfThisExecutable) {
    EXPECT_EQ(rt::file_version_text(rt::program_path(own_executable())),
              build_settings::file_version);
}

TEST(VersionRecord, SurvivesDataAppendedToTheFile) {
    testsupport::TempDir dir;
    std::filesystem::copy_file(own_executable(), dir.path() / "packed");
    {
        // 5007 bytes now follow the program image, so a lookup that counted back from the end of
        // the file would miss the record.
        std::ofstream out(dir.path() / "packed", std::ios::binary | std::ios::app);
        out << std::string(5000, '\x5A') << "trailer";
    }
    EXPECT_EQ(rt::file_version_text(rt::program_path((dir.path() / "packed").string())),
              build_settings::file_version);
}

TEST(VersionRecord, FilesWithoutARecordGiveEmptyText) {
    testsupport::TempDir dir;
    dir.write("text", "hello");
    // The literal is split because E is a hex digit. After seven valid bytes all is 0xFF, so
    // offsets and counts read from this header point far past its 107 bytes.
    dir.write("elf-header-only", std::string("\x7F"
                                             "ELF\x02\x01\x01",
                                             7) +
                                     std::string(100, '\xFF'));
    for (const char* name : {"text", "elf-header-only", "missing"})
        EXPECT_EQ(rt::file_version_text(rt::program_path((dir.path() / name).string())), "")
            << name;
    EXPECT_EQ(rt::file_version_text("/bin/sh"), "");
}
