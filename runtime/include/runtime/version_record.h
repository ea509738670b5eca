// The version record that a program file carries about itself.
#pragma once

#include "runtime/elf_notes.h"

#include <string>
#include <string_view>

namespace rt {

// The file-version text ("3.0.0.0") recorded in the executable at this program path, or
// empty when the file has none.
std::string file_version_text(std::string_view path);
// The same, read from a program file through a reader.
std::string version_text(const ReadAt& read);

// The record is an ELF note named "LANMEI" of type 1 whose descriptor holds the version text;
// version_note.cpp in the executable defines it. Reading walks the section headers, so data
// appended to the file later does not disturb it.
inline constexpr const char* version_note_name = "LANMEI";
inline constexpr unsigned version_note_type = 1;

} // namespace rt
