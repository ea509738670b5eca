/*
 * Checks the relative path as text, opens it below the folder without following links, and hands
 * back the descriptor only if it is a regular file. One openat2 call resolves the whole path where
 * the kernel has it; walk_only or an ENOSYS answer leads to a walk that opens one component at a
 * time. The walk relies on the text check having run first, since it would follow a ".." like any
 * other folder. The caller's folder descriptor stays open either way.
 */
#include "open_beneath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace rt::os {
namespace {

bool is_plain_relative(std::string_view relative) {
    if (relative.empty() || relative.front() == '/' || relative.back() == '/')
        return false;
    std::size_t start = 0;
    // For "a/b" the parts start at 0 and 2, and the next start, 4, is past the size of 3 and ends
    // the loop. "a//b" gives an empty part and is refused.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." ||
            part.find('\0') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// -1 with errno ENOSYS where the kernel has no openat2.
int open_with_kernel_resolution(int folder, const std::string& relative) {
    open_how how{};
    // Non-blocking, so that a pipe put in place of a file cannot hold the caller.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do
        fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

int open_by_walking(int folder, std::string_view relative) {
    // The loop closes each folder as it leaves it, so it starts from a duplicate.
    int current = ::dup(folder);
    std::size_t start = 0;
    while (current >= 0) {
        std::size_t end = relative.find('/', start);
        const bool last = end == std::string_view::npos;
        const std::string part(relative.substr(start, last ? std::string_view::npos : end - start));
        // O_NOFOLLOW covers only the final component of a path, which is why every open here is
        // given a single one.
        const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (last ? O_NONBLOCK : O_DIRECTORY);
        int next = ::openat(current, part.c_str(), flags);
        ::close(current);
        if (last)
            return next;
        current = next;
        start = end + 1;
    }
    return -1;
}

} // namespace

int open_file_beneath(int folder, std::string_view relative, BeneathWay way) {
    if (!is_plain_relative(relative))
        return -1;
    int fd = -1;
    if (way == BeneathWay::best)
        fd = open_with_kernel_resolution(folder, std::string(relative));
    // Only ENOSYS falls back to the walk; a path the kernel refused, for a link say, stays
    // refused.
    if (way == BeneathWay::walk_only || (fd < 0 && errno == ENOSYS))
        fd = open_by_walking(folder, relative);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace rt::os
