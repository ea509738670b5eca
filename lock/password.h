// The stored form of the parental password: an argon2id hash in libsodium's text form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lock {

// True when a stored value is a hash rather than a password kept as plain text.
bool is_hashed_password(std::string_view stored);
// The hash of a password with a fresh salt (interactive limits); nothing when hashing fails.
std::optional<std::string> hash_password(std::string_view password);
// A hashed stored value is checked against the entry; any other stored value (empty and
// missing included) is a password kept as plain text and compared byte for byte.
bool password_matches(std::string_view stored, std::string_view entry);

} // namespace lock
