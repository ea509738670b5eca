// Program signatures: what a valid signature covers, and the signing tool's answers.
#include "build_settings.h"
#include "net/code_signature.h"
#include "net/update_install.h"
#include "runtime/elf_notes.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>

namespace fs = std::filesystem;

namespace {

using testsupport::read_bytes;
using testsupport::write_bytes;

// Each construction draws a new random pair, so a temporary KeyPair() stands for another signer
// than the one the fixture holds.
struct KeyPair {
    net::PublicKey public_key{};
    net::SecretKey secret_key{};
    KeyPair() { crypto_sign_keypair(public_key.data(), secret_key.data()); }
};

// The reader keeps a reference to the string and copies nothing, so the string must outlive it. A
// reader made from a temporary may be used only within the same full expression.
rt::ReadAt reader_of(const std::string& bytes) {
    return [&bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
        // The offset is tested first so that the subtraction cannot wrap around. With 100 bytes
        // and offset 90, a span of 20 is refused because 20 > 10; offset 100 with an empty span
        // still passes.
        if (offset > bytes.size() || out.size() > bytes.size() - offset)
            return false;
        std::copy_n(bytes.data() + offset, out.size(), out.data());
        return true;
    };
}

// Where the descriptor of a note lies in these bytes.
rt::ElfNoteDescriptor note_in(const std::string& bytes, std::uint32_t type) {
    // A missing note fails the test without stopping it. The default descriptor then stands in, so
    // that an empty optional is not dereferenced.
    auto note = rt::find_elf_note(reader_of(bytes), "LANMEI", type);
    EXPECT_TRUE(note.has_value());
    return note.value_or(rt::ElfNoteDescriptor{});
}

class CodeSignatureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on
        // failure. Since this runs before each test of the fixture, both 0 and 1 have to pass.
        ASSERT_GE(sodium_init(), 0);
        // This test program carries the version record and the empty signature section.
        fs::copy_file("/proc/self/exe", unsigned_file());
        // Signing changes the file it is given, so a second copy is signed and the first stays as
        // a sample of the unsigned state.
        fs::copy_file(unsigned_file(), signed_file());
        ASSERT_TRUE(net::sign_program_file(signed_file(), signer.secret_key));
    }
    std::string unsigned_file() const { return (dir.path() / "unsigned").string(); }
    std::string signed_file() const { return (dir.path() / "signed").string(); }
    net::SignatureCheck check(const std::string& path) const {
        return net::verify_program_file(path, signer.public_key);
    }
    testsupport::TempDir dir;
    KeyPair signer;
};

} // namespace

TEST_F(CodeSignatureTest, OnlyTheUnchangedFileOfTheTrustedSignerPasses) {
    using Change = std::function<void(std::string&)>;
    const std::string signed_bytes = read_bytes(signed_file());
    // The offset is looked up once in the signed bytes. It holds for the version case below
    // because that case starts from a copy of the same bytes.
    const std::uint64_t version_at = note_in(signed_bytes, 1).offset;
    struct Case {
        const char* what;
        Change change;
        net::SignatureCheck expected;
    };
    // Flipping bits with XOR and a nonzero constant is sure to change the byte, whatever it held.
    // The version case writes '0' instead, so it relies on a recorded version that does not begin
    // with that digit.
    const Case cases[] = {
        {"unchanged", [](std::string&) {}, net::SignatureCheck::Valid},
        {"a byte of the ELF header", [](std::string& b) { b[20] ^= 1; },
         net::SignatureCheck::WrongSignature},
        {"a byte in the middle", [](std::string& b) { b[b.size() / 2] ^= 0x40; },
         net::SignatureCheck::WrongSignature},
        {"the last byte", [](std::string& b) { b.back() ^= 1; },
         net::SignatureCheck::WrongSignature},
        {"the version record", [&](std::string& b) { b[version_at] = '0'; },
         net::SignatureCheck::WrongSignature},
        {"a package appended after signing", [](std::string& b) { b += "package+trailer"; },
         net::SignatureCheck::WrongSignature},
        {"a byte of the signature",
         [&](std::string& b) { b[note_in(b, net::signature_note_type).offset + 10] ^= 1; },
         net::SignatureCheck::WrongSignature},
        {"the signature wiped",
         [&](std::string& b) {
             // The whole descriptor is cleared, by the size the note itself gives. The expected
             // answer is then Unsigned, as for a program that was not signed yet, while one
             // flipped bit in the same place gives WrongSignature.
             auto note = note_in(b, net::signature_note_type);
             std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(note.offset), note.size, '\0');
         },
         net::SignatureCheck::Unsigned},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the changes from adding up, so a failure points to the
        // one change named in its row.
        std::string bytes = signed_bytes;
        c.change(bytes);
        write_bytes(dir.path() / "changed", bytes);
        EXPECT_EQ(check((dir.path() / "changed").string()), c.expected) << c.what;
    }

    // Cut short anywhere, it never passes.
    for (std::size_t keep : {signed_bytes.size() - 1, signed_bytes.size() / 2, std::size_t{64}}) {
        // Just Valid is ruled out, since the exact answer may depend on what the cut removed: 64
        // bytes hold no more than the header of a 64-bit ELF file, while one byte less than the
        // whole keeps nearly everything.
        write_bytes(dir.path() / "truncated", signed_bytes.substr(0, keep));
        EXPECT_NE(check((dir.path() / "truncated").string()), net::SignatureCheck::Valid) << keep;
    }
    // The file is intact and the key belongs to someone else. The answer is the same as for
    // changed content.
    EXPECT_EQ(net::verify_program_file(signed_file(), KeyPair().public_key),
              net::SignatureCheck::WrongSignature);
    EXPECT_EQ(check(unsigned_file()), net::SignatureCheck::Unsigned);
    EXPECT_EQ(check((dir.path() / "missing").string()), net::SignatureCheck::Unreadable);
}

TEST_F(CodeSignatureTest,
       ASignatureCannotMoveToAnotherVersionAndFilesWithoutTheSectionCannotBeSigned) {
    // The same program recorded as an older version, given the newer one's signature.
    std::string older = read_bytes(signed_file());
    // The signature bytes stay in place and just the first character of the version changes, so
    // the answer must be WrongSignature and not Unsigned.
    older[note_in(older, 1).offset] = '0';
    write_bytes(dir.path() / "older", older);
    EXPECT_EQ(check((dir.path() / "older").string()), net::SignatureCheck::WrongSignature);

    // Signing a file that already has a package appended covers the package too.
    std::string packed = read_bytes(unsigned_file()) + std::string(3000, 'P') + "trailer8";
    write_bytes(dir.path() / "packed", packed);
    ASSERT_TRUE(net::sign_program_file((dir.path() / "packed").string(), signer.secret_key));
    EXPECT_EQ(check((dir.path() / "packed").string()), net::SignatureCheck::Valid);
    // substr runs to the end of the file, so this also proves that the length is unchanged: one
    // byte more would make the result longer than "trailer8". The signature goes into the existing
    // section and the trailer stays last.
    EXPECT_EQ(read_bytes(dir.path() / "packed").substr(packed.size() - 8), "trailer8");

    dir.write("text", "not a program");
    // A file without the section is refused by the signer and has its own answer in the check,
    // apart from Unreadable, which is for a file that cannot be opened.
    EXPECT_FALSE(net::sign_program_file((dir.path() / "text").string(), signer.secret_key));
    EXPECT_EQ(check((dir.path() / "text").string()), net::SignatureCheck::NoSignatureSection);
}

TEST(SigningTool, KeygenSignVerifyAndItsExitCodes) {
    testsupport::TempDir dir;
    std::string tool = std::string(LANMEI_BIN_DIR) + "/lanmei-sign";
    // std::system returns a wait status, not an exit code, hence the macros. A tool killed by a
    // signal gives -1, which equals none of the codes 0, 1 and 2 expected below.
    auto run = [&](const std::string& arguments) {
        int status = std::system((tool + " " + arguments + " 2>/dev/null >/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    fs::path d = dir.path();
    fs::copy_file("/proc/self/exe", d / "program");
    EXPECT_EQ(run("keygen " + (d / "secret").string() + " " + (d / "public").string()), 0);
    // Masking with perms::all and comparing for equality means mode 0600 exactly; any bit for
    // group or others fails.
    EXPECT_EQ(fs::status(d / "secret").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The public key gets a new name here, so the existing secret file is what must cause the
    // refusal.
    EXPECT_NE(run("keygen " + (d / "secret").string() + " " + (d / "public2").string()), 0)
        << "an existing secret key is never overwritten";
    // The order matters: the same file fails before the sign command and passes after it, which
    // shows that signing made the difference.
    EXPECT_EQ(run("verify " + (d / "public").string() + " " + (d / "program").string()), 1);
    EXPECT_EQ(run("sign " + (d / "secret").string() + " " + (d / "program").string()), 0);
    EXPECT_EQ(run("verify " + (d / "public").string() + " " + (d / "program").string()), 0);
    // A signed program must still be able to run, so signing has to keep the owner's execute bit.
    EXPECT_NE(fs::status(d / "program").permissions() & fs::perms::owner_exec, fs::perms::none);
    dir.write("text", "not a program");
    EXPECT_EQ(run("sign " + (d / "secret").string() + " " + (d / "text").string()), 1);
    EXPECT_EQ(run("verify " + (d / "secret").string() + " " + (d / "program").string()), 1)
        << "a secret key is not a public key";
    // An unknown command has a code of its own, 2, so scripts can tell wrong usage from a failed
    // check or signing, which give 1.
    EXPECT_EQ(run("frobnicate a b"), 2);
}

TEST(UpdateVersions, DottedNumbersCompareByValue) {
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"3.0.0.0", "3.0.0.0", 0},  {"3.0", "3.0.0.0", 0}, {"2.9.9.9", "3.0.0.0", -1},
        {"3.10.0.0", "3.9.0.0", 1}, {"10.0", "9.9", 1},    {"", "3.0", -1},
        {"3.x", "3.0", -1},         {"3..0", "3.0", -1},   {"3.0", "bad", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(net::compare_versions(build_settings::file_version, build_settings::file_version), 0);
}
