/*
 * Finds a note by name and type in an ELF file and returns where its descriptor lies, without
 * loading the whole file. Bytes come through a caller's read function, which reports whether it
 * filled the span. The identification bytes select the 32-bit or 64-bit layout, then the section
 * table is walked and each note section is searched in turn. Sizes from the file are checked
 * before use, and a missing note and a malformed file both give an empty result.
 */
#include "runtime/elf_notes.h"

#include <cstring>
#include <elf.h>
#include <vector>

namespace rt {
namespace {

constexpr unsigned max_sections = 4096;
constexpr std::uint64_t max_note_section_bytes = 1 << 16;

template <typename T> bool read_struct(const ReadAt& read, std::uint64_t offset, T& out) {
    return read(offset, std::span(reinterpret_cast<std::uint8_t*>(&out), sizeof out));
}

// Rounds up to a multiple of 4, so 5 becomes 8 and 8 stays 8. The 64-bit type keeps a 32-bit size
// near its limit from wrapping to 0.
std::uint64_t align4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

std::optional<ElfNoteDescriptor> find_in_section(const ReadAt& read, std::uint64_t offset,
                                                 std::uint64_t size, std::string_view name,
                                                 std::uint32_t type) {
    // Checked before the buffer is allocated, so a false size in the file cannot demand huge
    // memory.
    if (size > max_note_section_bytes)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    if (!read(offset, bytes))
        return std::nullopt;
    std::uint64_t at = 0;
    // Each note starts with three 4-byte fields: name size, descriptor size and type. Fewer than
    // 12 bytes left cannot hold another.
    while (at + 12 <= bytes.size()) {
        std::uint32_t name_size, descriptor_size, note_type;
        std::memcpy(&name_size, &bytes[at], 4);
        std::memcpy(&descriptor_size, &bytes[at + 4], 4);
        std::memcpy(&note_type, &bytes[at + 8], 4);
        std::uint64_t name_at = at + 12;
        // Name and descriptor are each padded to 4 bytes. For a note at 0 with the name GNU, the
        // name size is 4 and the descriptor starts at 12 + 4 = 16.
        std::uint64_t descriptor_at = name_at + align4(name_size);
        // The first test must come first, since it keeps the subtraction in the second from
        // wrapping below 0. Passing both also keeps the name comparison inside the buffer.
        if (descriptor_at > bytes.size() || descriptor_size > bytes.size() - descriptor_at)
            return std::nullopt;
        // The stored name carries its terminating zero.
        if (note_type == type && name_size == name.size() + 1 &&
            std::memcmp(&bytes[name_at], name.data(), name.size()) == 0 &&
            bytes[name_at + name.size()] == 0)
            return ElfNoteDescriptor{offset + descriptor_at, descriptor_size};
        at = descriptor_at + align4(descriptor_size);
    }
    return std::nullopt;
}

template <typename Ehdr, typename Shdr>
std::optional<ElfNoteDescriptor> find_in_file(const ReadAt& read, std::string_view name,
                                              std::uint32_t type) {
    Ehdr header{};
    // The loop steps by sizeof(Shdr), so a table with entries of another size would be misread and
    // is refused.
    if (!read_struct(read, 0, header) || header.e_shentsize != sizeof(Shdr))
        return std::nullopt;
    for (unsigned i = 0; i < header.e_shnum && i < max_sections; ++i) {
        Shdr section{};
        if (!read_struct(read, header.e_shoff + std::uint64_t{i} * sizeof(Shdr), section))
            return std::nullopt;
        if (section.sh_type != SHT_NOTE)
            continue;
        // A note section that is too large, unreadable or malformed counts as having no match, and
        // the search goes on to the next one.
        if (auto found = find_in_section(read, section.sh_offset, section.sh_size, name, type))
            return found;
    }
    return std::nullopt;
}

} // namespace

// The reader keeps a reference, so the stream must outlive it, and each call moves the stream's
// position.
ReadAt stream_reader(std::istream& in) {
    return [&in](std::uint64_t offset, std::span<std::uint8_t> out) {
        // A read past the end leaves error flags that would make the next seek fail, so they are
        // cleared first.
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        return static_cast<std::size_t>(in.gcount()) == out.size();
    };
}

std::optional<ElfNoteDescriptor> find_elf_note(const ReadAt& read, std::string_view name,
                                               std::uint32_t type) {
    std::uint8_t ident[EI_NIDENT] = {};
    // Only little-endian files are accepted, as the fields are copied into integers without
    // swapping bytes.
    if (!read(0, ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return find_in_file<Elf64_Ehdr, Elf64_Shdr>(read, name, type);
    if (ident[EI_CLASS] == ELFCLASS32)
        return find_in_file<Elf32_Ehdr, Elf32_Shdr>(read, name, type);
    return std::nullopt;
}

} // namespace rt
