// Notes that a program file carries about itself in ELF note sections: the version record
// and the publisher's signature.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string_view>

namespace rt {

// Reads exactly out.size() bytes at the offset; false when the source is shorter or fails.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Reads through a stream opened in binary mode; the stream must outlive the reader.
ReadAt stream_reader(std::istream& in);

struct ElfNoteDescriptor {
    std::uint64_t offset = 0; // in the file
    std::uint64_t size = 0;
};

// The descriptor of the first note with this name and type in the SHT_NOTE sections of a
// 32- or 64-bit little-endian ELF file. The section headers are found through the ELF
// header, so data appended to the file after the sections does not disturb the search.
std::optional<ElfNoteDescriptor> find_elf_note(const ReadAt& read, std::string_view name,
                                               std::uint32_t type);

} // namespace rt
