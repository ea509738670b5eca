#include "launcher.h"

#include "os.h"
#include "package_format.h"
#include "unpacked_record.h"

#include <memory>
#include <new>
#include <string>

namespace launcher {

namespace {

constexpr const char* cant_open = "Can't open file!";
constexpr const char* invalid_data = "Invalid data in the file!";
constexpr const char* cant_read_trailer = "Failed to read data from the file!";
constexpr const char* no_memory = "Insufficient memory!";
constexpr const char* bad_block = "Failed to read file or invalid data in file!";
constexpr const char* no_temp_directory = "Can't retrieve the temporary directory!";
constexpr const char* cant_inflate = "Failed to decompress data!";
constexpr const char* no_kernel = "Not found the kernel library!";
constexpr const char* cant_load_kernel = "Failed to load kernel library!";
constexpr const char* kernel_invalid = "The kernel library is invalid!";
constexpr const char* interface_invalid = "The interface of kernel library is invalid!";

using KernelEntry = void (*)(const void* program_image);
using GetNewSock = void* (*)(int);

int fail(const char* text) {
    os::show_error(text);
    return 0;
}

// 13-14. Loads the kernel library, asks it for its entry and hands it the program image.
int enter_kernel(const std::string& kernel_path, const void* program_image) {
    void* kernel = os::load_library(kernel_path);
    if (!kernel)
        return fail(cant_load_kernel);
    auto get_new_sock = reinterpret_cast<GetNewSock>(os::find_export(kernel, "GetNewSock"));
    if (!get_new_sock)
        return fail(kernel_invalid);
    auto entry = reinterpret_cast<KernelEntry>(get_new_sock(1000));
    if (!entry)
        return fail(interface_invalid);
    entry(program_image);
    return 0;
}

} // namespace

int run_launcher(const void* program_image) {
    std::optional<std::string> own_path = os::own_executable_path();
    return own_path ? run_launcher_from(*own_path, program_image) : fail(cant_open);
}

int run_launcher_from(const std::string& own_path, const void* program_image) {
    // 1. Our own file.
    os::ReadableFile file(own_path);
    if (!file.is_open())
        return fail(cant_open);

    // 2-4. The trailer: block length and magic.
    const std::int64_t trailer_at = file.seek_from_end(trailer_size);
    if (trailer_at < smallest_package_position)
        return fail(invalid_data);
    unsigned char trailer[trailer_size];
    if (file.read(trailer, trailer_size) != static_cast<std::int64_t>(trailer_size))
        return fail(cant_read_trailer);
    const auto block_length = static_cast<std::int32_t>(read_le32(trailer));
    if (read_le32(trailer + 4) != package_magic || block_length < 4 || block_length >= trailer_at)
        return fail(invalid_data);

    // 5. The block, read whole.
    std::unique_ptr<unsigned char[]> block(
        new (std::nothrow) unsigned char[static_cast<std::size_t>(block_length)]);
    if (!block)
        return fail(no_memory);
    if (file.seek_from_end(static_cast<std::int64_t>(block_length) + trailer_size) < 0 ||
        file.read(block.get(), static_cast<std::size_t>(block_length)) != block_length ||
        read_le32(block.get()) != package_magic)
        return fail(bad_block);

    // 6. Where the files go.
    std::optional<std::string> temp_directory = os::user_temp_directory();
    if (!temp_directory)
        return fail(no_temp_directory);
    // The payload needs its folder name, two fields and some stream; nothing is read before
    // this holds, so a short block can never be read past its end.
    if (block_length - 20 <= 0)
        return fail(invalid_data);

    // 7. Unscramble the payload; what identifies the package is the block as the file holds it.
    const std::uint32_t block_checksum =
        package_block_checksum(block.get(), static_cast<std::size_t>(block_length));
    unsigned char* payload = block.get() + block_header_size;
    const std::size_t payload_size = static_cast<std::size_t>(block_length) - block_header_size;
    scramble_payload(payload, payload_size, read_le32(block.get() + 8));

    // 8-9. The folder name, the second magic and the inflated size; then the extraction
    // folder, private to this user. The fields are checked before the folder is made.
    std::string_view payload_text(reinterpret_cast<const char*>(payload), payload_size);
    std::optional<PayloadFields> fields = read_payload(payload_text, read_le32(block.get() + 4));
    if (!fields)
        return fail(invalid_data);
    const std::string folder = *temp_directory + fields->folder_name;
    if (!os::prepare_private_folder(folder))
        return fail(no_temp_directory);
    // A start that was cut short may have left half-written files beside the real ones.
    os::remove_abandoned_replacements(folder);
    const std::string folder_prefix = folder + os::path_separator;
    const std::uint32_t stated_size = fields->stated_size;

    // A later start of the same package finds the files an earlier one wrote, each still the
    // very file it recorded: they hold the package's bytes, and nothing needs inflating.
    if (std::optional<std::string> kernel_name = reusable_kernel(
            folder_prefix, static_cast<std::uint32_t>(block_length), block_checksum)) {
        block.reset();
        return enter_kernel(folder_prefix + *kernel_name, program_image);
    }

    // 10. Inflate in one call into a buffer of the stated size.
    std::unique_ptr<unsigned char[]> archive(new (std::nothrow) unsigned char[stated_size]);
    if (!archive)
        return fail(no_memory);
    std::optional<std::size_t> produced = inflate_into(fields->stream, archive.get(), stated_size);
    if (!produced)
        return fail(cant_inflate);
    block.reset();

    // 11. Write the files; an existing file stays only when it already holds the same bytes.
    std::optional<std::vector<ArchiveEntry>> entries =
        walk_archive(std::string_view(reinterpret_cast<const char*>(archive.get()), *produced));
    if (!entries)
        return fail(invalid_data);
    std::string kernel_name;
    std::vector<std::string> file_names;
    for (const ArchiveEntry& entry : *entries) {
        if (is_kernel_name(entry.name))
            kernel_name = entry.name;
        const std::string path = folder_prefix + entry.name;
        if (!os::file_holds(path, entry.content) && !os::write_file_replacing(path, entry.content))
            return fail(no_temp_directory);
        file_names.push_back(entry.name);
    }
    archive.reset();

    // 12. The kernel library; with it, the record that lets the next start skip the above.
    if (kernel_name.empty())
        return fail(no_kernel);
    record_unpacked(folder_prefix, static_cast<std::uint32_t>(block_length), block_checksum,
                    kernel_name, file_names);
    return enter_kernel(folder_prefix + kernel_name, program_image);
}

} // namespace launcher
