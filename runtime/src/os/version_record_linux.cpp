/*
 * Finds a version string in an ELF file by walking its section headers to the note sections and
 * scanning those for a note with the expected name and type. The identification bytes come first,
 * since they decide which header layout the rest is read with. One stream serves every read, each
 * at an absolute offset. A section that is unreadable or holds no match passes the search on to
 * the next.
 */
#include "runtime/version_record.h"

#include "runtime/files.h"

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <vector>

namespace rt {
namespace {

// Reads `size` bytes at `offset`; false when the file is shorter.
bool read_at(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size) {
    // An earlier short read leaves the eof and fail bits set, and with them the next read would
    // fail too.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

struct NoteSection {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The SHT_NOTE sections of a 32- or 64-bit little-endian ELF file.
template <typename Ehdr, typename Shdr> std::vector<NoteSection> note_sections(std::ifstream& in) {
    std::vector<NoteSection> notes;
    Ehdr header{};
    // The loop below steps by sizeof(Shdr), so a table with another entry size yields no sections.
    if (!read_at(in, 0, &header, sizeof header) || header.e_shentsize != sizeof(Shdr))
        return notes;
    constexpr unsigned max_sections = 4096;
    for (unsigned i = 0; i < header.e_shnum && i < max_sections; ++i) {
        Shdr section{};
        if (!read_at(in, header.e_shoff + std::uint64_t{i} * sizeof(Shdr), &section,
                     sizeof section))
            break;
        if (section.sh_type == SHT_NOTE)
            notes.push_back({section.sh_offset, section.sh_size});
    }
    return notes;
}

std::string version_in_notes(std::ifstream& in, const NoteSection& section) {
    constexpr std::uint64_t max_note_bytes = 1 << 16;
    if (section.size > max_note_bytes)
        return {};
    std::vector<char> bytes(section.size);
    if (!read_at(in, section.offset, bytes.data(), bytes.size()))
        return {};
    // A note's namesz counts the terminating NUL.
    std::size_t name_length = std::strlen(version_note_name) + 1;
    std::size_t at = 0;
    auto align4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    while (at + 12 <= bytes.size()) {
        std::uint32_t namesz, descsz, type;
        std::memcpy(&namesz, &bytes[at], 4);
        std::memcpy(&descsz, &bytes[at + 4], 4);
        std::memcpy(&type, &bytes[at + 8], 4);
        std::size_t name_at = at + 12;
        // Name and descriptor are each padded to 4 bytes: a namesz of 5 takes 8, which puts the
        // descriptor at at + 20.
        std::size_t desc_at = name_at + align4(namesz);
        // descsz is compared with the bytes left, not added to desc_at, so a huge value cannot
        // wrap around.
        if (desc_at > bytes.size() || descsz > bytes.size() - desc_at)
            break;
        if (type == version_note_type && namesz == name_length &&
            std::memcmp(&bytes[name_at], version_note_name, name_length) == 0) {
            std::string text(&bytes[desc_at], descsz);
            // Without a NUL, find gives npos and the whole descriptor is the text.
            return text.substr(0, text.find('\0'));
        }
        at = desc_at + align4(descsz);
    }
    return {};
}

} // namespace

std::string file_version_text(std::string_view path) {
    std::ifstream in(native_path(path), std::ios::binary);
    unsigned char ident[EI_NIDENT] = {};
    if (!in || !read_at(in, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != ELFDATA2LSB)
        return {};
    std::vector<NoteSection> notes = ident[EI_CLASS] == ELFCLASS64
                                         ? note_sections<Elf64_Ehdr, Elf64_Shdr>(in)
                                         : note_sections<Elf32_Ehdr, Elf32_Shdr>(in);
    for (const NoteSection& note : notes) {
        std::string version = version_in_notes(in, note);
        if (!version.empty())
            return version;
    }
    return {};
}

} // namespace rt
