#include "password.h"

#include <sodium.h>

namespace lock {
namespace {
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

bool is_hashed_password(std::string_view stored) {
    return stored.starts_with("$argon2id$");
}

std::optional<std::string> hash_password(std::string_view password) {
    if (!sodium_ready())
        return std::nullopt;
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            hashed, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(hashed);
}

bool password_matches(std::string_view stored, std::string_view entry) {
    if (!is_hashed_password(stored))
        return stored == entry;
    if (!sodium_ready())
        return false;
    std::string hashed(stored); // the verifier wants a terminated string
    return crypto_pwhash_str_verify(hashed.c_str(), entry.data(), entry.size()) == 0;
}

} // namespace lock
