#include "runtime/files.h"

#include "os/os.h"
#include "runtime/text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace rt {
namespace {

std::mutex directory_mutex;
std::optional<std::string> chosen_program_directory;
std::optional<std::string> chosen_temp_directory;

// Stops at one character so that the root survives: "/tmp//" becomes "/tmp", while "/" stays "/".
std::string strip_final_separator(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

} // namespace

std::string program_directory() {
    std::lock_guard lock(directory_mutex);
    if (chosen_program_directory)
        return program_path(strip_final_separator(*chosen_program_directory));
    return program_path(fs::path(os::executable_path()).parent_path().string());
}

std::string program_file_name() {
    return program_path(fs::path(os::executable_path()).filename().string());
}

// The result ends in a backslash, so a file name can be appended directly: "/tmp/" comes back as
// "/tmp\".
std::string temp_directory() {
    {
        std::lock_guard lock(directory_mutex);
        if (chosen_temp_directory)
            return program_path(strip_final_separator(*chosen_temp_directory)) + "\\";
    }
    std::error_code ec;
    std::string dir = fs::temp_directory_path(ec).string();
    if (ec || dir.empty())
        dir = "/tmp";
    return program_path(strip_final_separator(dir)) + "\\";
}

std::string native_path(std::string_view program_path) {
    std::string utf8 = gbk_to_utf8(program_path);
    // Replaced only after the conversion: the second byte of a GBK character can be 0x5C, the
    // backslash's own value, while in UTF-8 that byte is always a backslash.
    for (char& c : utf8)
        if (c == '\\')
            c = '/';
    return utf8;
}

std::string program_path(std::string_view native) {
    return utf8_to_gbk(native);
}

bool file_exists(std::string_view path) {
    // An empty file has size 0 and so exists; a negative size means there is no such file.
    return os::regular_file_size(native_path(path)) >= 0;
}

std::int64_t file_size(std::string_view path) {
    return os::regular_file_size(native_path(path));
}

// Keeps a failed read (nullopt) apart from an empty file (""); read_file folds both into "".
std::optional<std::string> try_read_file(std::string_view path) {
    std::ifstream in(native_path(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> read_file_part(std::string_view path, std::int64_t offset,
                                          std::int64_t count) {
    std::ifstream in(native_path(path), std::ios::binary);
    if (!in || offset < 0 || count < 0 || !in.seekg(offset))
        return std::nullopt;
    std::string bytes(static_cast<size_t>(count), '\0');
    in.read(bytes.data(), count);
    if (in.bad())
        return std::nullopt;
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::string read_file(std::string_view path) {
    return try_read_file(path).value_or("");
}

bool write_file(std::string_view path, std::string_view bytes) {
    return os::replace_file(native_path(path), bytes);
}

bool delete_file(std::string_view path) {
    return os::remove_file(native_path(path));
}

bool rename_file(std::string_view from, std::string_view to) {
    return std::rename(native_path(from).c_str(), native_path(to).c_str()) == 0;
}

bool make_directory(std::string_view path) {
    std::error_code ec;
    fs::create_directories(native_path(path), ec);
    // Judged by the folder being there afterwards, because create_directories also returns false
    // for one that already existed.
    return fs::is_directory(native_path(path), ec);
}

std::string make_private_temp_directory() {
    std::string made = os::make_private_directory(native_path(temp_directory()), "lanmei-");
    return made.empty() ? std::string() : program_path(made);
}

void remove_directory_tree(std::string_view path) {
    std::error_code ec;
    fs::remove_all(native_path(path), ec);
}

namespace testing {
void set_program_directory(std::optional<std::string> native_directory) {
    std::lock_guard lock(directory_mutex);
    chosen_program_directory = std::move(native_directory);
}
void set_temp_directory(std::optional<std::string> native_directory) {
    std::lock_guard lock(directory_mutex);
    chosen_temp_directory = std::move(native_directory);
}
} // namespace testing

} // namespace rt
