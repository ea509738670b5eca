// The support package appended to the executable: trailer, scrambled block, deflated archive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

inline constexpr std::uint32_t package_magic = 0x829AB7A5;
inline constexpr std::uint32_t payload_magic = 0x033E0F0D;
inline constexpr std::size_t trailer_size = 8;
inline constexpr std::size_t block_header_size = 12;            // magic, package number, key
inline constexpr std::int64_t smallest_package_position = 1000; // file size - 8 must reach it

std::uint32_t read_le32(const unsigned char* bytes);
void append_le32(std::string& out, std::uint32_t value);

// Payload byte k is combined with key byte (k + 1) mod 4; the same call undoes it.
void scramble_payload(unsigned char* payload, std::size_t size, std::uint32_t key);

// The extraction folder's name when the payload names none: "E_N" + number in upper-case hex.
std::string default_folder_name(std::uint32_t package_number);

// A plain file or folder name: not empty, no "/", "\" or "..", read as GBK characters (a lead
// byte 0x81-0xFE and its trail byte are one character).
bool is_plain_name(std::string_view name);

// What an unscrambled payload holds: the extraction folder's name (the default one when the
// payload names none), the inflated size and the zlib stream.
struct PayloadFields {
    std::string folder_name;
    std::uint32_t stated_size = 0;
    std::string_view stream;
};
// Nothing when the folder name has no end or is not a plain name, the second magic or the
// size is missing or wrong, or the size is 0.
std::optional<PayloadFields> read_payload(std::string_view payload, std::uint32_t package_number);

struct ArchiveEntry {
    std::string name;
    std::string_view content;
};

// The entries of an inflated archive; nothing when an entry's name or size runs past the end
// or a name is not a plain name. Nothing past the archive is ever read.
std::optional<std::vector<ArchiveEntry>> walk_archive(std::string_view archive);

// Inflates a complete zlib stream into a buffer of `capacity` bytes; the number of bytes
// produced, or nothing when the stream is broken or would inflate to more.
std::optional<std::size_t> inflate_into(std::string_view stream, unsigned char* buffer,
                                        std::size_t capacity);

bool is_kernel_name(std::string_view name);

// Building packages (the packer and the tests).
struct PackageFile {
    std::string name;
    std::string content;
};
std::string build_archive(const std::vector<PackageFile>& files);
// The block and trailer to append to an executable. An empty folder name makes the launcher
// use default_folder_name(package_number).
std::string build_package(const std::vector<PackageFile>& files, std::uint32_t package_number,
                          std::string_view folder_name, std::uint32_t key);
// The same from an already built archive and its stated size (tests use odd ones).
std::string build_package_from_stream(std::string_view zlib_stream, std::uint32_t stated_size,
                                      std::uint32_t package_number, std::string_view folder_name,
                                      std::uint32_t key);

} // namespace launcher
