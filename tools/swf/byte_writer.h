// Little-endian byte output and the bit-packed fields that SWF records are built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lanmei::swf {

using Bytes = std::vector<std::uint8_t>;

class ByteWriter {
  public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
    // AVM1 stores a double as two little-endian 32-bit words, the high word first.
    void avm1_double(double value);
    // A zero-terminated string, as SWF stores names and AVM1 stores string constants.
    void string(std::string_view text);
    void bytes(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }

    void patch_u16(std::size_t position, std::uint16_t value);
    void patch_u32(std::size_t position, std::uint32_t value);

    std::size_t size() const { return bytes_.size(); }
    const Bytes& data() const { return bytes_; }
    Bytes take() { return std::move(bytes_); }

  private:
    Bytes bytes_;
};

// Packs fields most significant bit first, as every SWF bit field is stored.
class BitWriter {
  public:
    void unsigned_bits(std::uint32_t value, int bit_count);
    void signed_bits(std::int32_t value, int bit_count);
    // A 16.16 fixed-point number in bit_count bits.
    void fixed_bits(double value, int bit_count);
    void flag(bool value) { unsigned_bits(value ? 1 : 0, 1); }
    // Pads the partial byte with zero bits; raw bytes may follow.
    void align();
    void raw_bytes(std::span<const std::uint8_t> data);

    Bytes take();

    // Widths that hold every given value, at least one bit.
    static int unsigned_width(std::uint32_t value);
    static int signed_width(std::initializer_list<std::int32_t> values);
    static int fixed_width(std::initializer_list<double> values);

  private:
    Bytes bytes_;
    std::uint32_t pending_ = 0;
    int pending_count_ = 0;
};

} // namespace lanmei::swf
