// A fresh directory under the system temp folder, removed with its contents at the end.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A whole file's bytes; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);
// Replaces the file's contents with these bytes.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string native() const { return path_.string(); }
    // Writes a file below the directory (UTF-8 relative path), creating folders on the way.
    void write(const std::string& relative_utf8, const std::string& bytes) const;
    std::string read(const std::string& relative_utf8) const;
    bool exists(const std::string& relative_utf8) const;

  private:
    std::filesystem::path path_;
};

} // namespace testsupport
