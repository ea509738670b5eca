// A program file opened once, so that the bytes that are checked are the bytes that start:
// reading, copying, moving and starting all go through the one descriptor.
#pragma once

#include "runtime/elf_notes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rt {

class ProgramFile {
  public:
    // Opens the regular file at this program path for reading; null when there is none or the
    // last part of the path is a symbolic link.
    static std::unique_ptr<ProgramFile> open(std::string_view path);
    ~ProgramFile();
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    std::uint64_t size() const { return size_; }
    ReadAt reader() const;
    // True while the path it was opened at still names this very file, not one put in its
    // place since.
    bool still_in_place() const;

    // Copies the bytes into a new file of a temporary name in the folder of `path` and opens
    // the copy; null when it cannot. The copy is executable and only its owner may write it.
    std::unique_ptr<ProgramFile> copy_beside(std::string_view path) const;
    // Renames this file to `path`, over what is there; false when it is no longer in place or
    // cannot be renamed. The descriptor stays on the file.
    bool move_to(std::string_view path);
    // Deletes the file at the path it was opened at, when that is still this file.
    void remove();

    // Replaces the running process with this program, started from the descriptor with the
    // program path it now has as its command line. Returns only when it could not start.
    void replace_running_program();

  private:
    static std::unique_ptr<ProgramFile> open_native(const std::string& native);
    ProgramFile(int fd, std::string native_path, std::uint64_t size, std::uint64_t device,
                std::uint64_t inode);
    int fd_;
    std::string native_path_;
    std::uint64_t size_, device_, inode_;
};

} // namespace rt
