// Whole reads and writes on file descriptors, and sealed memory files, for the runtime's
// Linux files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt::os {

// Writes every byte, at the file position or at `offset`; false on any failure.
bool write_all(int fd, const void* data, std::size_t size);
bool write_all_at(int fd, const void* data, std::size_t size, std::int64_t offset);
// Reads exactly `size` bytes at `offset`; false when the file is shorter or reading fails.
bool read_all_at(int fd, void* out, std::size_t size, std::uint64_t offset);
// An anonymous memory file holding these bytes, sealed so that nobody (this process included)
// can change it any more; -1 when it cannot be made. The caller closes it.
int sealed_memory_file(const char* name, const void* data, std::size_t size);

} // namespace rt::os
