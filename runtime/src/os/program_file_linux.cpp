/*
 * Holds a program file open and remembers its device and inode, so that later steps can tell
 * whether its path still leads to the same file. Reading, copying and executing go through the
 * descriptor and are unaffected by what happens to the path; moving and removing act on the path
 * and check the identity first. A copy comes back as a ProgramFile of its own, which can then be
 * moved into place or executed.
 */
#include "runtime/program_file.h"

#include "descriptor_io_linux.h"
#include "runtime/files.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rt {
ProgramFile::ProgramFile(int fd, std::string native_path, std::uint64_t size, std::uint64_t device,
                         std::uint64_t inode)
    : fd_(fd), native_path_(std::move(native_path)), size_(size), device_(device), inode_(inode) {}

ProgramFile::~ProgramFile() {
    ::close(fd_);
}

std::unique_ptr<ProgramFile> ProgramFile::open(std::string_view path) {
    return open_native(native_path(path));
}

std::unique_ptr<ProgramFile> ProgramFile::open_native(const std::string& native) {
    int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ProgramFile>(new ProgramFile(
        fd, native, static_cast<std::uint64_t>(info.st_size), info.st_dev, info.st_ino));
}

ReadAt ProgramFile::reader() const {
    // The reader holds the descriptor's number, not the object, so it must not be used after the
    // ProgramFile is gone.
    return [fd = fd_, size = size_](std::uint64_t offset, std::span<std::uint8_t> out) {
        // Testing the offset first keeps size - offset from wrapping. With a size of 100, 20 bytes
        // at offset 90 are refused because only 10 remain.
        return offset <= size && out.size() <= size - offset &&
               os::read_all_at(fd, out.data(), out.size(), offset);
    };
}

bool ProgramFile::still_in_place() const {
    // lstat looks at the path itself, so a symbolic link put there does not count as the file,
    // even one that leads to it.
    struct stat info {};
    return ::lstat(native_path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == device_ && info.st_ino == inode_;
}

std::unique_ptr<ProgramFile> ProgramFile::copy_beside(std::string_view path) const {
    std::string pattern = native_path(path) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0)
        return nullptr;
    std::string copy_path(name.data());
    constexpr std::size_t chunk = 1 << 20;
    std::vector<std::uint8_t> buffer(chunk);
    bool copied = true;
    for (std::uint64_t at = 0; copied && at < size_; at += chunk) {
        // A file of 2.5 MiB is copied as 1, 1 and 0.5 MiB.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size_ - at));
        copied = os::read_all_at(fd_, buffer.data(), n, at) && os::write_all(out, buffer.data(), n);
    }
    copied = copied && ::fchmod(out, 0755) == 0 && ::fsync(out) == 0;
    // The writing descriptor is closed before the copy is reopened read-only: Linux refuses to
    // execute a file that is still open for writing.
    if (::close(out) != 0)
        copied = false;
    std::unique_ptr<ProgramFile> copy = copied ? open_native(copy_path) : nullptr;
    if (!copy)
        ::unlink(copy_path.c_str());
    return copy;
}

bool ProgramFile::move_to(std::string_view path) {
    std::string target = native_path(path);
    if (!still_in_place() || ::rename(native_path_.c_str(), target.c_str()) != 0)
        return false;
    // A rename keeps device and inode, so only the path has to follow for still_in_place to hold.
    native_path_ = target;
    return true;
}

void ProgramFile::remove() {
    if (still_in_place())
        ::unlink(native_path_.c_str());
}

void ProgramFile::replace_running_program() {
    // The new program starts with the signal handling a fresh process has, not with what the
    // toolkit and the libraries of this one set up.
    sigset_t none;
    // The signal mask and ignored signals survive an exec, while caught signals return to their
    // defaults by themselves. fexecve returns only on failure, and this process then carries on
    // with the changed settings.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
    char* argv[] = {native_path_.data(), nullptr};
    ::fexecve(fd_, argv, environ);
}

} // namespace rt
