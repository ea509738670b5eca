// The program file's own version record: an ELF note that the runtime's version reader finds
// through the section headers, wherever the file later grows.
#include "build_settings.h"
#include "runtime/version_record.h"

#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view version_text = build_settings::file_version;
constexpr std::size_t padded(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

struct VersionNote {
    std::uint32_t name_size;
    std::uint32_t descriptor_size;
    std::uint32_t type;
    char name[padded(7)];
    char descriptor[padded(version_text.size() + 1)];
};

constexpr VersionNote make_note() {
    VersionNote note{
        7, static_cast<std::uint32_t>(version_text.size() + 1), rt::version_note_type, {}, {}};
    std::string_view name = "LANMEI";
    for (std::size_t i = 0; i < name.size(); ++i)
        note.name[i] = name[i];
    for (std::size_t i = 0; i < version_text.size(); ++i)
        note.descriptor[i] = version_text[i];
    return note;
}

[[gnu::used, gnu::section(".note.lanmei.version"),
  gnu::aligned(4)]] const VersionNote version_note = make_note();

} // namespace
