// The ".SHE" skin resource reader. Input with a wrong checksum or size would stop at the first
// check, so both are repaired first and the fuzzer reaches the tables and offsets behind them.
#include "she_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
void put_le32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    if (bytes.size() >= SHE_HEADER_SIZE) {
        put_le32(bytes, 8, static_cast<std::uint32_t>(bytes.size()));
        put_le32(bytes, 12, she_checksum(bytes.data() + 16, bytes.size() - 16));
    }
    she_resource resource{};
    if (!she_open(bytes.data(), bytes.size(), &resource))
        return 0;
    // Texts are shared between rules, so each is checked on its own.
    std::size_t longest_text = 0;
    auto note = [&](const char* text) { longest_text = std::max(longest_text, std::strlen(text)); };
    for (std::size_t i = 0; i < resource.colour_count; ++i) {
        she_colour colour{};
        she_colour_at(&resource, i, &colour);
        note(colour.name);
    }
    for (std::size_t i = 0; i < resource.rule_count; ++i) {
        she_rule rule{};
        she_rule_at(&resource, i, &rule);
        note(rule.selector);
        note(rule.property);
        note(rule.value);
    }
    // Every text lies inside the string area. A resource with no colours and no rules has
    // no texts, and may have an empty area.
    const bool has_texts = resource.colour_count + resource.rule_count > 0;
    if (has_texts && longest_text >= resource.strings_size)
        __builtin_trap();
    return 0;
}
