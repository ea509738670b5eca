// The kernel library's interface to the launcher: GetNewSock hands out the entry that runs a
// program image.
#include "os/kernel_library.h"
#include "runtime/program_image.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace rt {
namespace {

std::uint64_t read_le64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The program's shared object inside the image; empty when the header is not ours.
std::string_view program_object(const void* program_image) {
    const auto* header = static_cast<const unsigned char*>(program_image);
    if (!header || std::memcmp(header, program_image_magic, sizeof program_image_magic) != 0)
        return {};
    const std::uint64_t size = read_le64(header + program_image_magic_size);
    if (size == 0 || size > largest_program_object)
        return {};
    return {reinterpret_cast<const char*>(header + program_image_header_size),
            static_cast<std::size_t>(size)};
}

void fail(const char* text) {
    std::fprintf(stderr, "Error: %s\n", text);
}

void run_program_image(const void* program_image) {
    std::string_view object_bytes = program_object(program_image);
    if (object_bytes.empty())
        return fail("The program image is invalid!");
    void* object = os::load_program_object(object_bytes);
    auto entry =
        object
            ? reinterpret_cast<ProgramEntry>(os::find_in_program_object(object, program_entry_name))
            : nullptr;
    if (!entry)
        return fail("Failed to load the program image!");
    entry();
}

} // namespace
} // namespace rt

extern "C" [[gnu::visibility("default")]] void* GetNewSock(int interface_version) {
    if (interface_version != rt::kernel_interface_version)
        return nullptr;
    rt::KernelEntry entry = rt::run_program_image;
    return reinterpret_cast<void*>(entry);
}
