// The program image: the program above the runtime, as the kernel receives it from the
// launcher. A fixed header, then the program's shared object, which exports one entry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt {

// The header starts with this text and its zero byte, padded with zeros to 24 bytes; then
// the object's size follows as a 64-bit little-endian number, then the object itself.
inline constexpr char program_image_magic[] = "LANMEI-PROGRAM-IMAGE";
inline constexpr std::size_t program_image_magic_size = 24;
inline constexpr std::size_t program_image_header_size = program_image_magic_size + 8;
// Far above any program we build: a damaged header must not make the kernel copy the
// process's memory.
inline constexpr std::uint64_t largest_program_object = std::uint64_t{1} << 30;

// The program's entry in its shared object; returns the exit code.
inline constexpr const char* program_entry_name = "lanmei_program_main";
using ProgramEntry = int (*)();

// The version of the interface GetNewSock hands out: the entry that runs a program image.
inline constexpr int kernel_interface_version = 1000;
using KernelEntry = void (*)(const void* program_image);

} // namespace rt
