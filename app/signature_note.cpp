// The reserved place for the publisher's signature: an ELF note whose descriptor the signing
// tool fills in the finished file. Until then it holds zeros, which no check accepts.
#include <cstdint>

namespace {

struct SignatureNote {
    std::uint32_t name_size = 7;
    std::uint32_t descriptor_size = 64;
    std::uint32_t type = 2;
    char name[8] = {'L', 'A', 'N', 'M', 'E', 'I', '\0', '\0'};
    std::uint8_t signature[64] = {};
};

[[gnu::used, gnu::section(".note.lanmei.signature"),
  gnu::aligned(4)]] const SignatureNote signature_note{};

} // namespace
