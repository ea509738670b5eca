// Files addressed by the program's Windows-style GBK paths.
//
// The program builds paths as the program directory followed by "\data\...". Here "\"
// becomes "/" and GBK names become UTF-8 names on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The program directory without a final "\" (GBK). It is the directory of the running
// executable unless a test chose another one.
std::string program_directory();
// The program's own file name, without directory (GBK).
std::string program_file_name();
// The user's temporary directory, ending in "\" (GBK), unless a test chose another one.
std::string temp_directory();

// Native (UTF-8, "/"-separated) form of a program path.
std::string native_path(std::string_view program_path);
// Program (GBK) form of a native path.
std::string program_path(std::string_view native);

bool file_exists(std::string_view path);
// Size in bytes, or -1 when the file does not exist.
std::int64_t file_size(std::string_view path);
// The whole file; empty when it cannot be read.
std::string read_file(std::string_view path);
std::optional<std::string> try_read_file(std::string_view path);
// Up to `count` bytes from `offset` (fewer at the file's end); none when it cannot be read.
std::optional<std::string> read_file_part(std::string_view path, std::int64_t offset,
                                          std::int64_t count);
// Replaces the file's contents as one step (a temporary file in the same folder, flushed to
// disk, renamed over the old one): a crash never leaves a half-written file. False when it
// cannot be written; the old file then stays as it was.
bool write_file(std::string_view path, std::string_view bytes);
bool delete_file(std::string_view path);
bool rename_file(std::string_view from, std::string_view to);
bool make_directory(std::string_view path);
// A new folder under the temporary directory that only this user can enter, without a final
// "\"; empty when none could be made.
std::string make_private_temp_directory();
// Deletes the folder and everything in it; symbolic links inside are deleted, not followed.
void remove_directory_tree(std::string_view path);

namespace testing {
// Makes program_directory() answer this directory (a native path) until cleared.
void set_program_directory(std::optional<std::string> native_directory);
// Makes temp_directory() answer this directory (a native path) until cleared, so that a test
// sees everything the code under test leaves in the temporary directory.
void set_temp_directory(std::optional<std::string> native_directory);
} // namespace testing

} // namespace rt
