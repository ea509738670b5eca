/*
 * Signs and checks program files with libsodium's multi-part signature calls. Signing and checking
 * take the same path: usable_note finds the descriptor, then hash_file feeds the state, so both
 * see the same bytes and a change in hash_file invalidates existing signatures. The functions
 * taking a path open the file and hand a reader and its size to those taking a ReadAt; signing
 * then writes the result into the descriptor, which the hash had read as zeros.
 */
#include "code_signature.h"

#include <fstream>
#include <sodium.h>
#include <vector>

namespace net {
namespace {

constexpr std::string_view note_name = "LANMEI";
// Keeps these signatures apart from anything else the same key might sign.
constexpr std::string_view domain_tag{"lanmei program signature 1\0", 27};

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Spaces and line ends after the digits are dropped, so a key text may end in a line break; what
// remains must be exactly 2 * N digits. For one byte, "aF" gives 10 * 16 + 15 = 175.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> parse_hex(std::string_view hex) {
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' '))
        hex.remove_suffix(1);
    if (hex.size() != 2 * N)
        return std::nullopt;
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        int high = hex_digit(hex[2 * i]), low = hex_digit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

// Feeds the domain tag and the file, with the descriptor read as zeros, into the state.
bool hash_file(crypto_sign_state& state, const rt::ReadAt& read, std::uint64_t size,
               const rt::ElfNoteDescriptor& note) {
    crypto_sign_init(&state);
    // The tag's closing zero byte is part of the signed message, which is why its length is given
    // explicitly.
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(domain_tag.data()),
                       domain_tag.size());
    constexpr std::size_t chunk = 1 << 20;
    std::vector<std::uint8_t> buffer(chunk);
    for (std::uint64_t at = 0; at < size; at += chunk) {
        // The last part may be shorter: 2,500,000 bytes are read as 1,048,576 twice and then
        // 402,848. The parts do not affect the result, as the hash runs on across updates.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size - at));
        std::span<std::uint8_t> part(buffer.data(), n);
        if (!read(at, part))
            return false;
        // The overlap of this part with the descriptor, empty when zero_from is not below zero_to.
        // A descriptor may straddle two parts: 64 bytes at 1,048,560 lose 16 bytes at the end of
        // the first and 48 at the start of the second.
        std::uint64_t zero_from = std::max(at, note.offset);
        std::uint64_t zero_to = std::min(at + n, note.offset + note.size);
        for (std::uint64_t i = zero_from; i < zero_to; ++i)
            part[i - at] = 0;
        crypto_sign_update(&state, part.data(), part.size());
    }
    return true;
}

std::optional<rt::ElfNoteDescriptor> usable_note(const rt::ReadAt& read, std::uint64_t size) {
    auto note = find_signature_note(read);
    // The offset is compared first, so that size - offset cannot wrap around.
    if (!note || note->size != signature_bytes || note->offset > size ||
        note->size > size - note->offset)
        return std::nullopt;
    return note;
}

std::uint64_t size_of(std::fstream& file) {
    // A read that met the end of the file leaves error bits set, and seekg would then fail.
    file.clear();
    file.seekg(0, std::ios::end);
    return static_cast<std::uint64_t>(file.tellg());
}

} // namespace

std::string_view describe(SignatureCheck check) {
    switch (check) {
    case SignatureCheck::Valid:
        return "signature valid";
    case SignatureCheck::NoSignatureSection:
        return "no signature section: not a program file of ours";
    case SignatureCheck::Unsigned:
        return "not signed";
    case SignatureCheck::WrongSignature:
        return "signature does not match: another signer, or the file changed after signing";
    case SignatureCheck::Unreadable:
        return "file cannot be read";
    }
    return "unknown";
}

std::optional<PublicKey> parse_public_key(std::string_view hex) {
    return parse_hex<32>(hex);
}

// libsodium's secret key is the seed followed by the public key: 64 bytes, so 128 digits.
std::optional<SecretKey> parse_secret_key(std::string_view hex) {
    return parse_hex<64>(hex);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::optional<rt::ElfNoteDescriptor> find_signature_note(const rt::ReadAt& read) {
    return rt::find_elf_note(read, note_name, signature_note_type);
}

SignatureCheck verify_program_signature(const rt::ReadAt& read, std::uint64_t size,
                                        const PublicKey& key) {
    // A negative result means failure; 1 only says that the library was already initialised.
    if (sodium_init() < 0)
        return SignatureCheck::Unreadable;
    auto note = usable_note(read, size);
    if (!note)
        return SignatureCheck::NoSignatureSection;
    Signature signature{};
    if (!read(note->offset, signature))
        return SignatureCheck::Unreadable;
    // Tested before hashing, so an unsigned file is reported without reading all of it.
    if (sodium_is_zero(signature.data(), signature.size()))
        return SignatureCheck::Unsigned;
    crypto_sign_state state;
    if (!hash_file(state, read, size, *note))
        return SignatureCheck::Unreadable;
    return crypto_sign_final_verify(&state, signature.data(), key.data()) == 0
               ? SignatureCheck::Valid
               : SignatureCheck::WrongSignature;
}

std::optional<Signature> sign_program(const rt::ReadAt& read, std::uint64_t size,
                                      const SecretKey& key) {
    if (sodium_init() < 0)
        return std::nullopt;
    auto note = usable_note(read, size);
    if (!note)
        return std::nullopt;
    crypto_sign_state state;
    if (!hash_file(state, read, size, *note))
        return std::nullopt;
    Signature signature{};
    crypto_sign_final_create(&state, signature.data(), nullptr, key.data());
    return signature;
}

SignatureCheck verify_program_file(const std::string& native_path, const PublicKey& key) {
    std::fstream file(native_path, std::ios::in | std::ios::binary);
    if (!file)
        return SignatureCheck::Unreadable;
    return verify_program_signature(rt::stream_reader(file), size_of(file), key);
}

bool sign_program_file(const std::string& native_path, const SecretKey& key) {
    std::fstream file(native_path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file)
        return false;
    rt::ReadAt read = rt::stream_reader(file);
    auto signature = sign_program(read, size_of(file), key);
    if (!signature)
        return false;
    // sign_program gives back only the signature, so its place is looked up again.
    auto note = find_signature_note(read);
    file.clear();
    // A stream that has been read from needs a seek before it may be written to.
    file.seekp(static_cast<std::streamoff>(note->offset));
    file.write(reinterpret_cast<const char*>(signature->data()),
               static_cast<std::streamsize>(signature->size()));
    // Flushed before the state is tested, so that a failed write of buffered bytes shows in the
    // result.
    file.flush();
    return static_cast<bool>(file);
}

} // namespace net
