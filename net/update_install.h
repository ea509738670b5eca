// Starting a downloaded update: only a program file signed by the trusted signer, of a newer
// version than the running one, ever replaces the running program, and only as its own file.
#pragma once

#include "net/code_signature.h"
#include "net/update_refusal.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// -1, 0 or 1 as the dotted version text `a` is lower than, equal to or higher than `b`; a
// text that is not dotted whole numbers counts as lower than any version.
int compare_versions(std::string_view a, std::string_view b);

// The signer this build trusts: the build setting, unless a test chose another.
std::optional<PublicKey> trusted_update_signer();

// The one file an update may write in the program directory: the running program's own file
// (program path). Whatever the download was called, it lands nowhere else.
std::string update_install_path();

// Checks the program file `downloaded`, installs a copy as update_install_path() and replaces
// the running process with it, started from the very bytes that were checked. `before_start`
// runs once the copy is in place (it removes the download). Returns only when the update was
// refused or the new program could not start.
UpdateRefusal start_verified_update(std::string_view downloaded, std::string_view running_version,
                                    const std::function<void()>& before_start);

namespace testing {
void set_trusted_update_signer(std::optional<PublicKey> key);
// Runs between the check of the downloaded file and its installation, with its program path.
void set_after_check_hook(std::function<void(const std::string& path)> hook);
} // namespace testing

} // namespace net
