/*
 * Lets a later start reuse what an earlier one unpacked, by way of a small text file in the
 * extraction folder. record_unpacked takes each file's identity from the disk, formats the record
 * and writes it. reusable_kernel reads it back, compares the block's length and checksum, takes
 * the identities again and gives the kernel's name only when all of them agree. The formatter and
 * the parser share one line format, so a change to either needs the matching change in the other.
 */
#include "unpacked_record.h"

#include <charconv>
#include <zlib.h>

namespace launcher {
namespace {

constexpr std::string_view first_line = "lanmei-unpacked 1";

// Splits off the text up to the next line break; false when there is none.
bool next_line(std::string_view& text, std::string_view& line) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// Reads a decimal number and the space after it; false for anything else.
template <typename Number> bool take_number(std::string_view& line, Number& value) {
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    // A number must be followed by a space: "12 34 " gives 12 and leaves "34 ". The end is tested
    // before *end is read, and a number too large for its type is an error too.
    if (error != std::errc() || end == line.data() || end == line.data() + line.size() ||
        *end != ' ')
        return false;
    line.remove_prefix(static_cast<std::size_t>(end - line.data()) + 1);
    return true;
}

bool take_word(std::string_view& line, std::string_view word) {
    if (line.substr(0, word.size()) != word || line.size() <= word.size() ||
        line[word.size()] != ' ')
        return false;
    line.remove_prefix(word.size() + 1);
    return true;
}

} // namespace

std::uint32_t package_block_checksum(const unsigned char* block, std::size_t size) {
    // A null buffer gives the starting value of the CRC. The _z form takes a size_t length, so a
    // large block's size is not narrowed.
    uLong crc = crc32_z(0L, Z_NULL, 0);
    return static_cast<std::uint32_t>(crc32_z(crc, block, size));
}

std::optional<std::string> format_unpacked_record(const UnpackedRecord& record) {
    auto plain_line = [](const std::string& name) {
        return !name.empty() && name.find('\n') == std::string::npos;
    };
    if (!plain_line(record.kernel_name))
        return std::nullopt;
    std::string text(first_line);
    // The space before the line break is needed: take_number wants one after each number, and the
    // parser then expects the line to be used up.
    text += "\nblock " + std::to_string(record.block_length) + " " +
            std::to_string(record.block_checksum) + " \n";
    text += "kernel " + record.kernel_name + "\n";
    for (const UnpackedFile& file : record.files) {
        if (!plain_line(file.name))
            return std::nullopt;
        const os::FileIdentity& id = file.identity;
        // The name comes last and runs to the end of the line, so it may hold spaces.
        text += "file " + std::to_string(id.size) + " " + std::to_string(id.inode) + " " +
                std::to_string(id.modified_ns) + " " + std::to_string(id.changed_ns) + " " +
                file.name + "\n";
    }
    return text;
}

std::optional<UnpackedRecord> parse_unpacked_record(std::string_view text) {
    UnpackedRecord record;
    std::string_view line;
    if (!next_line(text, line) || line != first_line)
        return std::nullopt;
    if (!next_line(text, line) || !take_word(line, "block") ||
        !take_number(line, record.block_length) || !take_number(line, record.block_checksum) ||
        !line.empty())
        return std::nullopt;
    if (!next_line(text, line) || !take_word(line, "kernel"))
        return std::nullopt;
    record.kernel_name = std::string(line);
    // Every line needs its line break, the last one too, so a record cut off in the middle of a
    // line is refused.
    while (!text.empty()) {
        UnpackedFile file;
        os::FileIdentity& id = file.identity;
        if (!next_line(text, line) || !take_word(line, "file") || !take_number(line, id.size) ||
            !take_number(line, id.inode) || !take_number(line, id.modified_ns) ||
            !take_number(line, id.changed_ns) || line.empty())
            return std::nullopt;
        file.name = std::string(line);
        record.files.push_back(std::move(file));
    }
    return record;
}

std::optional<std::string> reusable_kernel(const std::string& folder_prefix,
                                           std::uint32_t block_length,
                                           std::uint32_t block_checksum) {
    std::optional<std::string> text =
        os::read_small_file(folder_prefix + unpacked_record_name, largest_unpacked_record);
    std::optional<UnpackedRecord> record = text ? parse_unpacked_record(*text) : std::nullopt;
    if (!record || record->block_length != block_length || record->block_checksum != block_checksum)
        return std::nullopt;
    // The kernel must be among the recorded files, or its identity would not have been checked
    // here.
    bool kernel_recorded = false;
    for (const UnpackedFile& file : record->files) {
        // A file that yields no identity gives an empty optional, which never equals a recorded
        // one, so it ends the reuse just as a changed file does.
        if (os::regular_file_identity(folder_prefix + file.name) != file.identity)
            return std::nullopt;
        kernel_recorded = kernel_recorded || file.name == record->kernel_name;
    }
    return kernel_recorded ? std::optional<std::string>(record->kernel_name) : std::nullopt;
}

void record_unpacked(const std::string& folder_prefix, std::uint32_t block_length,
                     std::uint32_t block_checksum, const std::string& kernel_name,
                     const std::vector<std::string>& file_names) {
    UnpackedRecord record{block_length, block_checksum, kernel_name, {}};
    for (const std::string& name : file_names) {
        // A package file of the record's own name would be overwritten by the record.
        if (name == unpacked_record_name)
            return;
        // The files must be in their final state by now: a later change of size, inode or times
        // makes reusable_kernel refuse the record.
        std::optional<os::FileIdentity> identity = os::regular_file_identity(folder_prefix + name);
        if (!identity)
            return;
        record.files.push_back({name, *identity});
    }
    if (std::optional<std::string> text = format_unpacked_record(record))
        os::write_file_replacing(folder_prefix + unpacked_record_name, *text);
}

} // namespace launcher
