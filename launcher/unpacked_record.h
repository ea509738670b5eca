// The record a start leaves in the extraction folder: which package it unpacked there and
// which files it wrote or found holding the package's bytes. A later start of the same package
// trusts those files while each is still the very file recorded, and then needs no inflating.
#pragma once

#include "os.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

inline constexpr const char* unpacked_record_name = ".unpacked";
// Far above any real record; a larger file is no record of ours.
inline constexpr std::size_t largest_unpacked_record = 1 << 20;

struct UnpackedFile {
    std::string name;
    os::FileIdentity identity;
    bool operator==(const UnpackedFile&) const = default;
};

struct UnpackedRecord {
    std::uint32_t block_length = 0;
    std::uint32_t block_checksum = 0;
    std::string kernel_name;
    std::vector<UnpackedFile> files;
    bool operator==(const UnpackedRecord&) const = default;
};

// CRC-32 of the package block as it is in the file: any change to the package changes it.
std::uint32_t package_block_checksum(const unsigned char* block, std::size_t size);

// Nothing when a name cannot be written on a line of its own (a line break in it).
std::optional<std::string> format_unpacked_record(const UnpackedRecord& record);
// Nothing for anything but a complete record in the format above.
std::optional<UnpackedRecord> parse_unpacked_record(std::string_view text);

// The kernel's name when the folder's record is of this block and every recorded file is
// still the one recorded; nothing otherwise.
std::optional<std::string> reusable_kernel(const std::string& folder_prefix,
                                           std::uint32_t block_length,
                                           std::uint32_t block_checksum);

// Records the files just written for this block; a record that cannot be made is left out,
// and the next start then unpacks again.
void record_unpacked(const std::string& folder_prefix, std::uint32_t block_length,
                     std::uint32_t block_checksum, const std::string& kernel_name,
                     const std::vector<std::string>& file_names);

} // namespace launcher
