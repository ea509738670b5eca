/*
 * Reads a version text from an ELF note, giving an empty text when the file, the note or the read
 * fails.
 */
#include "runtime/version_record.h"

#include "runtime/elf_notes.h"
#include "runtime/files.h"

#include <fstream>
#include <string>

namespace rt {

std::string file_version_text(std::string_view path) {
    std::ifstream in(native_path(path), std::ios::binary);
    if (!in)
        return {};
    return version_text(stream_reader(in));
}

std::string version_text(const ReadAt& read) {
    auto note = find_elf_note(read, version_note_name, version_note_type);
    constexpr std::uint64_t max_version_bytes = 256;
    // Checked before allocating, as the size comes from the file.
    if (!note || note->size > max_version_bytes)
        return {};
    std::string text(note->size, '\0');
    if (!read(note->offset, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())))
        return {};
    // Cuts at the first NUL, dropping any padding.
    return text.substr(0, text.find('\0'));
}

} // namespace rt
