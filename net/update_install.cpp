#include "update_install.h"

#include "build_settings.h"
#include "runtime/files.h"
#include "runtime/program_file.h"
#include "runtime/version_record.h"

#include <charconv>
#include <vector>

namespace net {
namespace {

struct InstallSeams {
    std::optional<PublicKey> chosen_signer;
    bool signer_chosen = false;
    std::function<void(const std::string&)> after_check;
};

InstallSeams& seams() {
    static InstallSeams s;
    return s;
}

// Dotted whole numbers, or nullopt.
std::optional<std::vector<unsigned long>> version_parts(std::string_view text) {
    std::vector<unsigned long> parts;
    while (true) {
        std::size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        unsigned long value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos)
            return parts;
        text.remove_prefix(dot + 1);
    }
}

// The whole check, on the bytes behind the descriptor. Only a strictly newer version may
// replace the running one: the same version again gains nothing and could bring back a build
// the publisher withdrew under the same number.
std::optional<UpdateRefusal> check(const rt::ProgramFile& file, const PublicKey& signer,
                                   std::string_view running_version) {
    if (verify_program_signature(file.reader(), file.size(), signer) != SignatureCheck::Valid)
        return UpdateRefusal::BadSignature;
    if (compare_versions(rt::version_text(file.reader()), running_version) <= 0)
        return UpdateRefusal::NotNewer;
    return std::nullopt;
}

} // namespace

int compare_versions(std::string_view a, std::string_view b) {
    auto left = version_parts(a), right = version_parts(b);
    if (!left || !right)
        return left ? 1 : (right ? -1 : 0);
    std::size_t count = std::max(left->size(), right->size());
    left->resize(count);
    right->resize(count);
    return *left < *right ? -1 : (*left == *right ? 0 : 1);
}

std::optional<PublicKey> trusted_update_signer() {
    if (seams().signer_chosen)
        return seams().chosen_signer;
    return parse_public_key(build_settings::trusted_signer);
}

std::string update_install_path() {
    return rt::program_directory() + "\\" + rt::program_file_name();
}

UpdateRefusal start_verified_update(std::string_view downloaded, std::string_view running_version,
                                    const std::function<void()>& before_start) {
    std::optional<PublicKey> signer = trusted_update_signer();
    if (!signer)
        return UpdateRefusal::NoTrustedSigner;
    // Without a version of its own to compare with, any signed file would count as newer.
    if (!version_parts(running_version))
        return UpdateRefusal::UnknownOwnVersion;
    std::unique_ptr<rt::ProgramFile> file = rt::ProgramFile::open(downloaded);
    if (!file)
        return UpdateRefusal::NoProgram;
    if (auto refusal = check(*file, *signer, running_version))
        return *refusal;
    if (seams().after_check)
        seams().after_check(std::string(downloaded));
    if (!file->still_in_place())
        return UpdateRefusal::Swapped;

    // The copy in the program directory is what starts, so it is checked again through its
    // own descriptor before it takes the final name.
    const std::string installed = update_install_path();
    std::unique_ptr<rt::ProgramFile> copy = file->copy_beside(installed);
    if (!copy)
        return UpdateRefusal::CannotInstall;
    if (auto refusal = check(*copy, *signer, running_version)) {
        copy->remove();
        return *refusal;
    }
    if (!copy->move_to(installed)) {
        copy->remove();
        return UpdateRefusal::CannotInstall;
    }
    file.reset();
    if (before_start)
        before_start();
    copy->replace_running_program();
    return UpdateRefusal::CannotStart;
}

namespace testing {
void set_trusted_update_signer(std::optional<PublicKey> key) {
    seams().chosen_signer = key;
    seams().signer_chosen = true;
}
void set_after_check_hook(std::function<void(const std::string&)> hook) {
    seams().after_check = std::move(hook);
}
} // namespace testing

} // namespace net
