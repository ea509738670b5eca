/*
 * Reads and writes files byte for byte and gives a test a directory that lives as long as its
 * object. The constructor makes the directory on disk and keeps its path, the member functions
 * resolve names against that path, and the destructor deletes the tree.
 */
#include "temp_dir.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>

namespace testsupport {

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
    // mkdtemp writes the name it chose over the six X characters, so the pattern must be a
    // writable string, and path_ is taken from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "lanmei-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& relative_utf8, const std::string& bytes) const {
    std::filesystem::path target = path_ / relative_utf8;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& relative_utf8) const {
    std::ifstream in(path_ / relative_utf8, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool TempDir::exists(const std::string& relative_utf8) const {
    return std::filesystem::exists(path_ / relative_utf8);
}

} // namespace testsupport
