// Starting a downloaded update: only a program file signed by the trusted signer, of this
// version or a newer one, ever replaces the running program.
#pragma once

#include "net/code_signature.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace net {

enum class UpdateRefusal {
    NoTrustedSigner, // this build trusts no signer
    Missing,         // no such file, or not a regular file
    BadSignature,    // unsigned, another signer, changed or truncated
    OlderVersion,
    Swapped,       // another file took its place after the check
    CannotInstall, // the copy into the program directory failed
};

// -1, 0 or 1 as the dotted version text `a` is lower than, equal to or higher than `b`; a
// text that is not dotted whole numbers counts as lower than any version.
int compare_versions(std::string_view a, std::string_view b);

// The signer this build trusts: the build setting, unless a test chose another.
std::optional<PublicKey> trusted_update_signer();

// Checks the program file `downloaded`, installs a copy as `installed` (program paths) and
// replaces the running process with it, started from the very bytes that were checked.
// `before_start` runs once the copy is in place (it deletes the download). Returns only when
// the update was refused.
UpdateRefusal start_verified_update(std::string_view downloaded, std::string_view installed,
                                    std::string_view running_version,
                                    const std::function<void()>& before_start);

namespace testing {
void set_trusted_update_signer(std::optional<PublicKey> key);
// Runs between the check of the downloaded file and its installation, with its program path.
void set_after_check_hook(std::function<void(const std::string& path)> hook);
} // namespace testing

} // namespace net
