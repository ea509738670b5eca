// Why a downloaded update was not installed, and what the parent is told about it.
#pragma once

#include <string>

namespace net {

enum class UpdateRefusal {
    NoTrustedSigner,   // this build trusts no signer
    BadSignature,      // unsigned, another signer, changed or truncated
    Swapped,           // another file took the checked file's place
    NotNewer,          // the running program's version or an older one
    UnknownOwnVersion, // the running program's version does not read as one
    NoProgram,         // no program of the expected name came with the download
    DamagedArchive,    // unreadable, or an entry could leave the folder it is unpacked in
    TooLarge,          // the download, or what its archive unpacks, passes the limits
    CannotInstall,     // the program directory does not take the new program file
    CannotStart,       // installed, but the system did not start it
};

// The text of the message box that tells of it (GBK).
std::string update_refusal_message(UpdateRefusal refusal);

} // namespace net
