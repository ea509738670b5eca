// lanmei-password-hash: writes the header carrying the stored form of the build's default
// parental password. A fresh install stores this instead of hashing the password while its
// window is due (hashing takes a fifth of a second and 64 MB by design).
//
//   lanmei-password-hash PASSWORD HEADER   PASSWORD is UTF-8; the program stores GBK
#include "parental/password.h"
#include "tool_files.h"

#include <cstdio>
#include <iconv.h>
#include <optional>
#include <string>

namespace {

std::optional<std::string> utf8_to_gbk(const std::string& text) {
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string in = text;
    std::string out(text.size() * 2 + 4, '\0');
    char* in_next = in.data();
    size_t in_left = in.size();
    char* out_next = out.data();
    size_t out_left = out.size();
    const bool converted = iconv(converter, &in_next, &in_left, &out_next, &out_left) == 0;
    iconv_close(converter);
    if (!converted)
        return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lanmei-password-hash PASSWORD HEADER\n");
        return 2;
    }
    std::optional<std::string> password = utf8_to_gbk(argv[1]);
    std::optional<std::string> hashed =
        password ? parental::hash_password(*password) : std::nullopt;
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
