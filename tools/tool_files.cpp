/*
 * Reads and replaces whole files in binary mode, so bytes pass without newline translation, and
 * reports failure through the return value.
 */
#include "tool_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tools {

std::optional<std::string> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal here; only a real read error discards the bytes.
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool write_whole_file(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".partial";
    std::error_code ec;
    {
        // The inner scope closes the stream before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.good()) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        std::filesystem::remove(temporary, ec);
    return !ec;
}

} // namespace tools
