// The launcher's own small layer over the operating system; one implementation file per
// platform, chosen by the build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::os {

// Full path of the running executable.
std::optional<std::string> own_executable_path();

// A file open for reading; closed on destruction.
class ReadableFile {
  public:
    explicit ReadableFile(const std::string& path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    bool is_open() const { return fd_ >= 0; }
    // Moves to `distance` bytes before the end; the new position, or -1.
    std::int64_t seek_from_end(std::int64_t distance);
    // Reads up to `size` bytes; how many arrived, or -1.
    std::int64_t read(void* buffer, std::size_t size);

  private:
    int fd_ = -1;
};

// The user's temporary directory, ending in the path separator: $XDG_RUNTIME_DIR, else
// $TMPDIR, else /tmp.
std::optional<std::string> user_temp_directory();

// Creates the folder private to this user (mode 0700), or accepts an existing one only when it
// is a real directory, not a link, owned by this user, with mode 0700.
bool prepare_private_folder(const std::string& path);

// True when the file exists as a regular file (not a link) holding exactly these bytes.
bool file_holds(const std::string& path, std::string_view bytes);
// Replaces the file with these bytes (written beside it as "NAME.new.PID", then renamed over
// it).
bool write_file_replacing(const std::string& path, std::string_view bytes);
// Removes the "NAME.new.PID" files in the folder that a start which was cut short left behind:
// those whose process no longer runs, and those of this process's id (left by an earlier
// process that had it). Files of a copy still starting stay.
void remove_abandoned_replacements(const std::string& folder);

// What tells a file apart from any rewritten or replaced one: a write changes the change
// time, which no program can set back.
struct FileIdentity {
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Nothing unless the path is a regular file (a link is not followed).
std::optional<FileIdentity> regular_file_identity(const std::string& path);
// The whole file when it is a regular file of at most `max_size` bytes.
std::optional<std::string> read_small_file(const std::string& path, std::size_t max_size);

void* load_library(const std::string& path);
void* find_export(void* library, const char* name);

// On standard error, and in a message box when a display is there, since a launcher started
// from the desktop has nobody reading its standard error.
void show_error(std::string_view text);

inline constexpr char path_separator = '/';

} // namespace launcher::os
