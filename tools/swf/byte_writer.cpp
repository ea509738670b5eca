/*
 * Builds SWF data in memory along two paths: whole little-endian values, which can be overwritten
 * later, and bit fields that collect in a pending byte until eight bits are there. Bit fields run
 * across byte boundaries, so the output is complete only after alignment, which taking the bytes
 * does itself. The width helpers tell how many bits a field needs, and have to be asked before
 * writing because bits above the given width are dropped silently.
 */
#include "byte_writer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace lanmei::swf {

void ByteWriter::u16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value));
    u16(static_cast<std::uint16_t>(value >> 16));
}

// 1.0 is 0x3FF00000 and 0x00000000 as words, giving the bytes 00 00 F0 3F 00 00 00 00.
void ByteWriter::avm1_double(double value) {
    std::uint64_t raw = std::bit_cast<std::uint64_t>(value);
    u32(static_cast<std::uint32_t>(raw >> 32));
    u32(static_cast<std::uint32_t>(raw));
}

void ByteWriter::string(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        throw std::invalid_argument("SWF strings cannot hold a zero byte");
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
}

// Overwrites bytes already written and does not grow the buffer; at() throws std::out_of_range
// when the position lies beyond the end.
void ByteWriter::patch_u16(std::size_t position, std::uint16_t value) {
    bytes_.at(position) = static_cast<std::uint8_t>(value);
    bytes_.at(position + 1) = static_cast<std::uint8_t>(value >> 8);
}

void ByteWriter::patch_u32(std::size_t position, std::uint32_t value) {
    patch_u16(position, static_cast<std::uint16_t>(value));
    patch_u16(position + 2, static_cast<std::uint16_t>(value >> 16));
}

void BitWriter::unsigned_bits(std::uint32_t value, int bit_count) {
    for (int bit = bit_count - 1; bit >= 0; --bit) {
        pending_ = (pending_ << 1) | ((value >> bit) & 1u);
        if (++pending_count_ == 8) {
            bytes_.push_back(static_cast<std::uint8_t>(pending_));
            pending_ = 0;
            pending_count_ = 0;
        }
    }
}

void BitWriter::signed_bits(std::int32_t value, int bit_count) {
    unsigned_bits(static_cast<std::uint32_t>(value), bit_count);
}

void BitWriter::fixed_bits(double value, int bit_count) {
    signed_bits(static_cast<std::int32_t>(std::lround(value * 65536.0)), bit_count);
}

void BitWriter::align() {
    if (pending_count_ > 0)
        unsigned_bits(0, 8 - pending_count_);
}

void BitWriter::raw_bytes(std::span<const std::uint8_t> data) {
    // Without this, bits still pending would come out after the raw bytes.
    align();
    bytes_.insert(bytes_.end(), data.begin(), data.end());
}

Bytes BitWriter::take() {
    align();
    return std::move(bytes_);
}

int BitWriter::unsigned_width(std::uint32_t value) {
    return std::max(1, static_cast<int>(std::bit_width(value)));
}

int BitWriter::signed_width(std::initializer_list<std::int32_t> values) {
    // 5 needs 3 bits plus the sign, so 4; -3 gives ~value 2, so 3; 0 and -1 fit in 1.
    int width = 1;
    for (std::int32_t value : values) {
        // One sign bit above the magnitude bits; ~value measures negative numbers the same way.
        std::uint32_t magnitude = static_cast<std::uint32_t>(value < 0 ? ~value : value);
        width = std::max(width, static_cast<int>(std::bit_width(magnitude)) + 1);
    }
    return width;
}

// 1.0 scales to 65536, which takes 17 bits plus the sign: 18.
int BitWriter::fixed_width(std::initializer_list<double> values) {
    int width = 1;
    for (double value : values)
        width = std::max(width,
                         signed_width({static_cast<std::int32_t>(std::lround(value * 65536.0))}));
    return width;
}

} // namespace lanmei::swf
