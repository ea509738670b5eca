/*
 * Wraps the Linux file, folder, process and dynamic-loading calls the launcher needs, and reports
 * their failures through return values. The launcher reads its own file through ReadableFile, then
 * has the private folder made or checked and cleared of leftovers before files are compared,
 * written and loaded from it. Writing and clearing share one naming rule: a temporary file ends in
 * ".new." and its writer's process id, which tells a leftover from a file still being written.
 * Both parts must change together.
 */
#include "os.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher::os {

std::optional<std::string> own_executable_path() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::nullopt;
    // readlink writes no terminating zero, so the returned length has to bound the string.
    return std::string(buffer, static_cast<size_t>(length));
}

ReadableFile::ReadableFile(const std::string& path)
    : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0)
        close(fd_);
}

// Takes a positive distance and negates it for SEEK_END: 8 in a file of 1000 bytes gives position
// 992. A distance beyond the file's start makes lseek fail, and the result is -1.
std::int64_t ReadableFile::seek_from_end(std::int64_t distance) {
    off_t position = lseek(fd_, static_cast<off_t>(-distance), SEEK_END);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

// Loops because one read call may deliver less than was asked for; a count below `size` otherwise
// means the end of the file.
std::int64_t ReadableFile::read(void* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        ssize_t got = ::read(fd_, static_cast<char*>(buffer) + total, size - total);
        if (got < 0 && errno == EINTR)
            continue;
        // An error after some bytes gives the short count, not -1, so a caller has to compare the
        // result with the size it asked for.
        if (got < 0)
            return total > 0 ? static_cast<std::int64_t>(total) : -1;
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(total);
}

std::optional<std::string> user_temp_directory() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        // An unset, empty or relative value falls through to the next choice. The separator is
        // added only when missing, so "/run/user/1000" and "/run/user/1000/" give the same result.
        if (value && value[0] == '/')
            return std::string(value) + (std::string(value).back() == '/' ? "" : "/");
    }
    return std::string("/tmp/");
}

// An existing path is no failure yet: the checks below decide for new and old folders alike. lstat
// is used so that a link is judged as a link and not as the folder it points to.
bool prepare_private_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    // The mask takes in the set-id and sticky bits too, so a folder with mode 01700 is refused
    // just as 0755 is.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
}

bool file_holds(const std::string& path, std::string_view bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Comparing sizes first spares reading a file that can't match. With empty `bytes` and an
    // empty file the loop below doesn't run, and the answer is true.
    bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                static_cast<std::size_t>(info.st_size) == bytes.size();
    char buffer[65536];
    std::size_t offset = 0;
    while (same && offset < bytes.size()) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // The file may change after fstat: 0 bytes here means it became shorter, more than the
        // remainder means it grew. A read error also counts as a difference, which makes the
        // launcher write the file again.
        if (got <= 0 || static_cast<std::size_t>(got) > bytes.size() - offset ||
            bytes.compare(offset, static_cast<std::size_t>(got),
                          std::string_view(buffer, static_cast<std::size_t>(got))) != 0)
            same = false;
        offset += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    close(fd);
    return same;
}

// The bytes go to a temporary file in the same folder, because rename replaces the target in one
// step only within a file system. Another process opening the path finds the old file or the
// complete new one.
bool write_file_replacing(const std::string& path, std::string_view bytes) {
    std::string temporary = path + ".new." + std::to_string(getpid());
    // O_EXCL fails on a name that exists already, so a leftover with this process's id must be
    // gone before this call; run_launcher_from clears the folder first.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        written += static_cast<std::size_t>(put);
    }
    bool complete = written == bytes.size();
    // close can report a write error that write did not, so its result counts before the old file
    // is replaced.
    bool closed = close(fd) == 0;
    bool ok = complete && closed;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

namespace {

// The process id of a "NAME.new.PID" file name; nothing for any other name.
std::optional<pid_t> replacement_writer(std::string_view name) {
    // The last marker counts, so "a.new.b.new.1234" gives 1234. A name that begins with its only
    // marker is refused, since no file name stands before it.
    constexpr std::string_view marker = ".new.";
    std::size_t at = name.rfind(marker);
    if (at == std::string_view::npos || at == 0)
        return std::nullopt;
    std::string_view digits = name.substr(at + marker.size());
    // Nine digits at most keep the value within a 32-bit pid_t (999999999 is below 2147483647) and
    // keep stol from throwing.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

// Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but may not
// be signalled. Zero and negative ids are kept out because kill takes them as process groups.
bool process_runs(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

// Belongs before the first write_file_replacing of this process: only then is a file with our own
// id certain to be an earlier process's. A folder that can't be opened is left as it is.
void remove_abandoned_replacements(const std::string& folder) {
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    const pid_t own_pid = getpid();
    while (const dirent* entry = readdir(directory)) {
        std::optional<pid_t> writer = replacement_writer(entry->d_name);
        // Another copy starting at the same time writes the same folder: its files stay.
        if (writer && (*writer == own_pid || !process_runs(*writer)))
            unlinkat(dirfd(directory), entry->d_name, 0);
    }
    closedir(directory);
}

std::optional<FileIdentity> regular_file_identity(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds join into one number so that times compare exactly: 2 s and 5 ns
    // become 2000000005.
    auto nanoseconds = [](const timespec& time) {
        return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
    };
    return FileIdentity{static_cast<std::uint64_t>(info.st_size),
                        static_cast<std::uint64_t>(info.st_ino), nanoseconds(info.st_mtim),
                        nanoseconds(info.st_ctim)};
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t max_size) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> content;
    // The size comes from the opened descriptor, so it belongs to the file being read, and the
    // limit is checked before memory is taken for it.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= max_size) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t part = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (part < 0 && errno == EINTR)
                continue;
            if (part <= 0)
                break;
            got += static_cast<std::size_t>(part);
        }
        // A file that shrank or failed midway gives nothing instead of a partial text. An empty
        // file gives an empty string, which differs from nothing.
        if (got == bytes.size())
            content = std::move(bytes);
    }
    close(fd);
    return content;
}

// RTLD_NOW resolves the library's functions at once, so a missing one shows here as a null result
// and not later at the first call.
void* load_library(const std::string& path) {
    // Global: the program image the kernel loads next names the kernel as its dependency, and
    // finds it among the libraries already loaded.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

void* find_export(void* library, const char* name) {
    return dlsym(library, name);
}

} // namespace launcher::os
