// lanmei-sign: the publisher's signatures on program files.
//
//   lanmei-sign keygen SECRET PUBLIC   makes a key pair (hex text files; SECRET is private)
//   lanmei-sign sign SECRET FILE       signs FILE in place, in its reserved signature section
//   lanmei-sign verify PUBLIC FILE     exit 0 when FILE carries a valid signature of PUBLIC
//
// PUBLIC as a build setting is the text of the public key file.
#include "net/code_signature.h"
#include "tool_files.h"

#include <cstdio>
#include <fcntl.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "lanmei-sign: %s\n", message.c_str());
    return 1;
}

int usage() {
    std::fprintf(stderr, "usage: lanmei-sign keygen SECRET PUBLIC\n"
                         "       lanmei-sign sign SECRET FILE\n"
                         "       lanmei-sign verify PUBLIC FILE\n");
    return 2;
}

// The secret key file is created new and private; an existing one is never overwritten.
bool write_private_file(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

int keygen(const std::string& secret_path, const std::string& public_path) {
    net::PublicKey public_key{};
    net::SecretKey secret_key{};
    crypto_sign_keypair(public_key.data(), secret_key.data());
    if (!write_private_file(secret_path, net::to_hex(secret_key) + "\n"))
        return fail("cannot create " + secret_path + " (it must not exist yet)");
    sodium_memzero(secret_key.data(), secret_key.size());
    if (!tools::write_whole_file(public_path, net::to_hex(public_key) + "\n"))
        return fail("cannot write " + public_path);
    return 0;
}

int sign(const std::string& secret_path, const std::string& file_path) {
    auto secret_text = tools::read_whole_file(secret_path);
    auto secret_key = secret_text ? net::parse_secret_key(*secret_text) : std::nullopt;
    if (secret_text)
        sodium_memzero(secret_text->data(), secret_text->size());
    if (!secret_key)
        return fail("cannot read a secret key from " + secret_path);
    bool signed_in_place = net::sign_program_file(file_path, *secret_key);
    sodium_memzero(secret_key->data(), secret_key->size());
    if (!signed_in_place)
        return fail("cannot sign " + file_path +
                    ": unreadable, unwritable or without a "
                    "signature section");
    return 0;
}

int verify(const std::string& public_path, const std::string& file_path) {
    auto public_text = tools::read_whole_file(public_path);
    auto public_key = public_text ? net::parse_public_key(*public_text) : std::nullopt;
    if (!public_key)
        return fail("cannot read a public key from " + public_path);
    net::SignatureCheck check = net::verify_program_file(file_path, *public_key);
    std::string line = file_path + ": " + std::string(net::describe(check));
    if (check != net::SignatureCheck::Valid)
        return fail(line);
    std::printf("%s\n", line.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return usage();
    if (sodium_init() < 0)
        return fail("the cryptography library cannot start");
    std::string command = argv[1];
    if (command == "keygen")
        return keygen(argv[2], argv[3]);
    if (command == "sign")
        return sign(argv[2], argv[3]);
    if (command == "verify")
        return verify(argv[2], argv[3]);
    return usage();
}
