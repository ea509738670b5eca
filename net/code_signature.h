// The publisher's signature that every program file carries in an ELF note of its own.
//
// The note is named "LANMEI", of type 2, with a 64-byte descriptor: an Ed25519ph signature
// (SHA-512 prehash) over the domain tag below followed by every byte of the file, with the
// descriptor itself read as zeros. The version record and anything appended to the file are
// therefore covered, and a signature cannot be moved to another file or version. A program
// built but not yet signed carries the note with a zero descriptor.
#pragma once

#include "runtime/elf_notes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace net {

inline constexpr std::uint32_t signature_note_type = 2;
inline constexpr std::size_t signature_bytes = 64;
using PublicKey = std::array<std::uint8_t, 32>;
using SecretKey = std::array<std::uint8_t, 64>;
using Signature = std::array<std::uint8_t, signature_bytes>;

enum class SignatureCheck {
    Valid,
    NoSignatureSection, // not one of our program files
    Unsigned,           // the section is there, still empty
    WrongSignature,     // another key, or bytes changed after signing
    Unreadable,
};

// One line saying why a file failed (or passed) the check.
std::string_view describe(SignatureCheck check);

// 64 hexadecimal digits; nullopt for anything else.
std::optional<PublicKey> parse_public_key(std::string_view hex);
std::optional<SecretKey> parse_secret_key(std::string_view hex);
std::string to_hex(std::span<const std::uint8_t> bytes);

// Where the signature's descriptor lies in the file, when the file has the section.
std::optional<rt::ElfNoteDescriptor> find_signature_note(const rt::ReadAt& read);

SignatureCheck verify_program_signature(const rt::ReadAt& read, std::uint64_t size,
                                        const PublicKey& key);
// The signature for the file as it is; nullopt when it has no signature section or cannot be
// read.
std::optional<Signature> sign_program(const rt::ReadAt& read, std::uint64_t size,
                                      const SecretKey& key);

// The same for a file at a native path; signing writes the signature into the file in place
// and is false when the file cannot be read or written or has no signature section.
SignatureCheck verify_program_file(const std::string& native_path, const PublicKey& key);
bool sign_program_file(const std::string& native_path, const SecretKey& key);

} // namespace net
