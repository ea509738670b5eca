#include "descriptor_io_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace rt::os {

namespace {

// Calls `step` with the count of bytes done so far until all `size` are done; `step` moves
// what it can and returns how many, 0 at the end of the file or -1 on an error.
template <typename Step> bool repeat_until_done(std::size_t size, Step step) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t moved = step(done);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

} // namespace

bool write_all(int fd, const void* data, std::size_t size) {
    auto bytes = static_cast<const char*>(data);
    return repeat_until_done(
        size, [&](std::size_t done) { return ::write(fd, bytes + done, size - done); });
}

bool write_all_at(int fd, const void* data, std::size_t size, std::int64_t offset) {
    auto bytes = static_cast<const char*>(data);
    return repeat_until_done(size, [&](std::size_t done) {
        return ::pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    });
}

bool read_all_at(int fd, void* out, std::size_t size, std::uint64_t offset) {
    auto bytes = static_cast<char*>(out);
    return repeat_until_done(size, [&](std::size_t done) {
        return ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    });
}

int sealed_memory_file(const char* name, const void* data, std::size_t size) {
    int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (!write_all(fd, data, size) ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace rt::os
