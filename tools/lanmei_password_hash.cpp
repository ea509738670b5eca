// lanmei-password-hash: writes the header carrying the stored form of the build's default
// parental password. A fresh install stores this instead of hashing the password while its
// window is due (hashing takes a fifth of a second and 64 MB by design).
//
//   lanmei-password-hash PASSWORD HEADER   PASSWORD is UTF-8; the program stores GBK
#include "lock/password.h"
#include "runtime/text.h"
#include "tool_files.h"

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lanmei-password-hash PASSWORD HEADER\n");
        return 2;
    }
    std::optional<std::string> hashed = lock::hash_password(rt::utf8_to_gbk(argv[1]));
    if (!hashed) {
        std::fprintf(stderr, "lanmei-password-hash: cannot hash the password\n");
        return 1;
    }
    // The hash's text form uses only letters, digits and "$,=+/": nothing to escape.
    const std::string header =
        "// Made by lanmei-password-hash when the program is built; change the build setting,\n"
        "// not this file.\n"
        "#pragma once\n\n"
        "namespace build_settings {\n"
        "inline constexpr const char* default_parental_password_hash = \"" +
        *hashed + "\";\n} // namespace build_settings\n";
    if (!tools::write_whole_file(argv[2], header)) {
        std::fprintf(stderr, "lanmei-password-hash: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
