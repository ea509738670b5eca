/*
 * Reads and builds the package that stands at the end of an executable. A block starts with a
 * magic, the package number and the key in clear; the scrambled payload follows, with a
 * zero-terminated folder name, a second magic, the inflated size and a zlib stream. Behind the
 * block come its length and the magic again, so a reader can start from the file's end. Reading
 * runs scramble_payload, read_payload, inflate_into and walk_archive in that order, and building
 * takes the opposite steps in reverse. A change to the layout has to be made on both sides.
 */
#include "package_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace launcher {

// Joins single bytes, so neither the machine's byte order nor the address's alignment matters: 78
// 56 34 12 gives 0x12345678.
std::uint32_t read_le32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void append_le32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// XOR undoes itself, so the same call with the same key scrambles and unscrambles.
void scramble_payload(unsigned char* payload, std::size_t size, std::uint32_t key) {
    unsigned char key_bytes[4];
    for (int i = 0; i < 4; ++i)
        key_bytes[i] = static_cast<unsigned char>((key >> (8 * i)) & 0xFF);
    // Eight bytes at a time: the package is tens of megabytes and is unscrambled on every
    // start. Payload byte k meets key byte (k + 1) mod 4, so eight bytes from any multiple of
    // eight meet the same eight key bytes.
    unsigned char pattern[8];
    // With key 0x04030201 the key bytes are 01 02 03 04 and the pattern is 02 03 04 01 02 03 04
    // 01.
    for (std::size_t k = 0; k < sizeof pattern; ++k)
        pattern[k] = key_bytes[(k + 1) % 4];
    // Pattern and payload words are both copied with memcpy, so the byte order cancels out and the
    // payload may start at any address.
    std::uint64_t wide_pattern;
    std::memcpy(&wide_pattern, pattern, sizeof wide_pattern);
    std::size_t k = 0;
    for (; k + 8 <= size; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, payload + k, sizeof word);
        word ^= wide_pattern;
        std::memcpy(payload + k, &word, sizeof word);
    }
    // The remaining bytes, seven at most, go on with the same k and so keep their place in the
    // key: of 13 bytes, the loop above takes 0-7 and this one 8-12.
    for (; k < size; ++k)
        payload[k] ^= key_bytes[(k + 1) % 4];
}

// Eight hex digits at most make 11 characters and the closing zero, which fit the buffer; 0x1A2B
// gives "E_N1A2B".
std::string default_folder_name(std::uint32_t package_number) {
    char name[16];
    std::snprintf(name, sizeof name, "E_N%X", package_number);
    return name;
}

// Callers append the name to a folder's path, so separators and two dots in a row are refused:
// "a.b" passes, "a..b" does not.
bool is_plain_name(std::string_view name) {
    if (name.empty())
        return false;
    bool after_dot = false;
    for (std::size_t at = 0; at < name.size();) {
        auto byte = static_cast<unsigned char>(name[at]);
        // A GBK lead byte takes its trail byte with it: a trail 0x5C belongs to its character
        // and is no backslash. A lead byte without a valid trail makes no name.
        if (byte >= 0x81 && byte <= 0xFE) {
            if (at + 1 >= name.size())
                return false;
            auto trail = static_cast<unsigned char>(name[at + 1]);
            if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)))
                return false;
            // A two-byte character parts the dots around it, so they no longer count as adjacent.
            after_dot = false;
            at += 2;
            continue;
        }
        if (byte == '/' || byte == '\\' || (byte == '.' && after_dot))
            return false;
        after_dot = byte == '.';
        ++at;
    }
    return true;
}

// Expects the payload already unscrambled. An empty folder name is valid and stands for the one
// derived from the package number.
std::optional<PayloadFields> read_payload(std::string_view payload, std::uint32_t package_number) {
    const std::size_t name_end = payload.find('\0');
    if (name_end == std::string_view::npos)
        return std::nullopt;
    PayloadFields fields;
    fields.folder_name = name_end == 0 ? default_folder_name(package_number)
                                       : std::string(payload.substr(0, name_end));
    // The zero byte was found inside the payload, so fields_at is at most its size and the
    // subtraction below can't wrap.
    const std::size_t fields_at = name_end + 1;
    if (!is_plain_name(fields.folder_name) || payload.size() - fields_at < 8)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data()) + fields_at;
    fields.stated_size = read_le32(bytes + 4);
    // A wrong key would garble the magic, so this also checks the unscrambling. The size must not
    // be 0, since the caller allocates its buffer from it.
    if (read_le32(bytes) != payload_magic || fields.stated_size == 0)
        return std::nullopt;
    fields.stream = payload.substr(fields_at + 8);
    return fields;
}

// One bad entry rejects the whole archive, so the launcher writes no file before every entry has
// been checked. An empty archive gives an empty list, not a failure.
std::optional<std::vector<ArchiveEntry>> walk_archive(std::string_view archive) {
    std::vector<ArchiveEntry> entries;
    std::size_t at = 0;
    while (at < archive.size()) {
        std::size_t name_end = archive.find('\0', at);
        if (name_end == std::string_view::npos || archive.size() - name_end - 1 < 4)
            return std::nullopt;
        std::string_view name = archive.substr(at, name_end - at);
        if (!is_plain_name(name))
            return std::nullopt;
        std::uint32_t size =
            read_le32(reinterpret_cast<const unsigned char*>(archive.data() + name_end + 1));
        // Skips the zero byte and the four size bytes. For "a.txt" at 0 the zero is at 5, the size
        // at 6-9 and the content at 10; with size 3 the next entry starts at 13.
        std::size_t content_at = name_end + 5;
        // Compares with what is left instead of adding the size to the position, because that sum
        // could overflow.
        if (size > archive.size() - content_at)
            return std::nullopt;
        entries.push_back({std::string(name), archive.substr(content_at, size)});
        at = content_at + size;
    }
    return entries;
}

std::optional<std::size_t> inflate_into(std::string_view stream, unsigned char* buffer,
                                        std::size_t capacity) {
    // Goes in as the room in the buffer and comes back as the bytes written. That can be less than
    // the capacity, so the caller must use the returned count.
    uLongf produced = static_cast<uLongf>(capacity);
    uLong consumed = static_cast<uLong>(stream.size());
    // Gives Z_OK only when the stream reaches its end within the buffer; a cut, damaged or too
    // large stream gives nothing.
    if (uncompress2(buffer, &produced, reinterpret_cast<const Bytef*>(stream.data()), &consumed) !=
        Z_OK)
        return std::nullopt;
    return static_cast<std::size_t>(produced);
}

bool is_kernel_name(std::string_view name) {
    auto equals_ignoring_case = [](std::string_view a, std::string_view b) {
        // The size test comes first because std::equal reads as many characters from b as a has.
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // Only A-Z are changed, so the result does not depend on the locale.
                   auto lower = [](char c) {
                       return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                   };
                   return lower(x) == lower(y);
               });
    };
    return equals_ignoring_case(name, "krnln.fnr") || equals_ignoring_case(name, "krnln.fne");
}

// Writes the layout walk_archive reads. A name must hold no zero byte, which would end it early,
// and a content's size has to fit 32 bits.
std::string build_archive(const std::vector<PackageFile>& files) {
    std::string archive;
    for (const PackageFile& file : files) {
        archive += file.name;
        archive.push_back('\0');
        append_le32(archive, static_cast<std::uint32_t>(file.content.size()));
        archive += file.content;
    }
    return archive;
}

std::string build_package_from_stream(std::string_view zlib_stream, std::uint32_t stated_size,
                                      std::uint32_t package_number, std::string_view folder_name,
                                      std::uint32_t key) {
    std::string payload(folder_name);
    payload.push_back('\0');
    append_le32(payload, payload_magic);
    append_le32(payload, stated_size);
    payload += zlib_stream;
    // Scrambled before the header is put in front: the reader needs the key in clear to undo this.
    scramble_payload(reinterpret_cast<unsigned char*>(payload.data()), payload.size(), key);

    std::string block;
    append_le32(block, package_magic);
    append_le32(block, package_number);
    append_le32(block, key);
    block += payload;
    std::string package = block;
    // Counts the block without the eight trailer bytes, which the reader adds when it seeks. An
    // empty folder name and a 10-byte stream make a payload of 1 + 8 + 10 = 19 and a block of 12 +
    // 19 = 31 bytes.
    append_le32(package, static_cast<std::uint32_t>(block.size()));
    append_le32(package, package_magic);
    return package;
}

std::string build_package(const std::vector<PackageFile>& files, std::uint32_t package_number,
                          std::string_view folder_name, std::uint32_t key) {
    std::string archive = build_archive(files);
    // compressBound gives the largest size the stream can take; compress2 replaces it with the
    // real one, and the resize below cuts off the unused rest.
    uLongf stream_size = compressBound(static_cast<uLong>(archive.size()));
    std::string stream(stream_size, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &stream_size,
              reinterpret_cast<const Bytef*>(archive.data()), static_cast<uLong>(archive.size()),
              9);
    stream.resize(stream_size);
    // The stated size is the archive's size before compression, since the reader allocates its
    // output buffer from it.
    return build_package_from_stream(stream, static_cast<std::uint32_t>(archive.size()),
                                     package_number, folder_name, key);
}

} // namespace launcher
