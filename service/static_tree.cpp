#include "static_tree.h"

#include "net/service_paths.h"
#include "runtime/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {
namespace {

namespace fs = std::filesystem;

// The code point of the UTF-8 character at `at` and its length; length 0 when the bytes there
// are not UTF-8 (overlong forms and surrogates included).
std::pair<char32_t, size_t> utf8_character(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || at + length > text.size())
        return {0, 0};
    if (length == 1)
        return {lead, 1};
    char32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

bool is_control(char32_t code) {
    return code < 0x20 || code == 0x7F;
}

// Why our service would not serve a file of this name, or would serve it for more than its
// names; empty when it may be published.
std::string refusal_of(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return "an absolute or empty name";
    size_t segment_start = 0;
    for (size_t at = 0; at <= name.size();) {
        if (at == name.size() || name[at] == '/') {
            std::string_view segment = name.substr(segment_start, at - segment_start);
            if (segment.empty() || segment == "." || segment == "..")
                return "an empty, \".\" or \"..\" part";
            segment_start = ++at;
            continue;
        }
        auto [code, length] = utf8_character(name, at);
        if (length == 0)
            return "not UTF-8 (the library's names are UTF-8 on disk)";
        if (is_control(code))
            return "a control character";
        if (code == '\\')
            return "a backslash (the program's separator)";
        // The service reads bytes that are not GBK as U+FFFD, so a name holding it would be
        // answered for requests no static tree can list.
        if (code == 0xFFFD)
            return "the replacement character U+FFFD";
        at += length;
    }
    return {};
}

// Copies `source` to `target` (a new file) as a released file: sharing the source's blocks
// where the file system can (a reflink, as cp --reflink=auto), its bytes otherwise; its
// modification time kept to the nanosecond, so that its ETag and Last-Modified are the same
// on every machine that holds the release; read-only. Returns what went wrong, empty on
// success.
std::string copy_as_released(const fs::path& source, const fs::path& target) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return "cannot read " + source.string() + ": " + std::strerror(errno);
    struct stat source_status {};
    const int out = fstat(in, &source_status) == 0
                        ? open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)
                        : -1;
    std::string error;
    if (out < 0) {
        error = "cannot create " + target.string() + ": " + std::strerror(errno);
    } else if (ioctl(out, FICLONE, in) != 0) {
        // No reflink here (another file system, or one without shared blocks): the bytes.
        char buffer[256 * 1024];
        for (ssize_t got; error.empty() && (got = read(in, buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = "cannot read " + source.string() + ": " + std::strerror(errno);
                break;
            }
            for (ssize_t written = 0; written < got;) {
                const ssize_t step =
                    write(out, buffer + written, static_cast<size_t>(got - written));
                if (step < 0 && errno == EINTR)
                    continue;
                if (step < 0) {
                    error = "cannot write " + target.string() + ": " + std::strerror(errno);
                    break;
                }
                written += step;
            }
        }
    }
    if (out >= 0 && error.empty()) {
        const timespec times[2] = {source_status.st_atim, source_status.st_mtim};
        if (futimens(out, times) != 0 || fchmod(out, 0444) != 0)
            error = "cannot set the time of " + target.string() + ": " + std::strerror(errno);
    }
    if (out >= 0 && close(out) != 0 && error.empty())
        error = "cannot write " + target.string() + ": " + std::strerror(errno);
    close(in);
    return error;
}

} // namespace

std::string printable_name(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t at = 0; at < bytes.size();) {
        auto [code, length] = utf8_character(bytes, at);
        if (length == 0 || is_control(code)) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
            ++at;
            continue;
        }
        out.append(bytes.substr(at, length));
        at += length;
    }
    return out;
}

RequestNames request_names_of(std::string_view relative_name) {
    RequestNames names;
    names.refusal = refusal_of(relative_name);
    if (!names.refusal.empty())
        return names;
    names.utf8 = std::string(relative_name);
    // A name GBK cannot hold comes back changed ("?" for what it lacks): the program's
    // transport can never send it, since its catalogs are GBK.
    std::string gbk = rt::utf8_to_gbk(relative_name);
    if (rt::gbk_to_utf8(gbk) == relative_name)
        names.gbk = std::move(gbk);
    return names;
}

// Which file each request name reaches.
//
// Our service reads a request's bytes as a UTF-8 name first and, when no such file exists, as
// a GBK name. A static tree cannot choose at request time: each byte string is one file name
// in it. So every library file claims its UTF-8 bytes and, when GBK holds its whole name, its
// GBK bytes, and a byte string claimed by two different files is a clash. That one rule covers
// every way a name can read as two: the GBK bytes of one name are the UTF-8 bytes of another
// (seen from the other side: a UTF-8 name whose bytes, read as GBK, are another library name),
// and two names that GBK writes alike. A clash is reported, never settled by guessing which
// file a client meant; so is a name that is also the folder of another, which no tree holds.
PublicationPlan plan_publication(const fs::path& content_root) {
    PublicationPlan plan;
    std::error_code ec;
    const fs::path root = fs::canonical(content_root, ec);
    if (ec || !fs::is_directory(root)) {
        plan.problems.push_back("cannot read the library's folder " + content_root.string());
        return plan;
    }
    struct Claim {
        size_t file;
        const char* encoding;
    };
    std::map<std::string, Claim> claims;
    auto refuse = [&plan](const std::string& name, const std::string& why) {
        plan.problems.push_back("refused: " + printable_name(name) + ": " + why);
    };

    fs::recursive_directory_iterator walk(root, ec);
    for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
        const fs::directory_entry& entry = *walk;
        const std::string relative = entry.path().lexically_relative(root).string();
        std::error_code status_error;
        fs::path source = entry.path();
        if (entry.is_symlink(status_error)) {
            // Our service follows links that stay inside the library, to files.
            source = fs::canonical(entry.path(), status_error);
            auto [root_end, unused] =
                std::mismatch(root.begin(), root.end(), source.begin(), source.end());
            (void)unused;
            if (status_error || root_end != root.end()) {
                refuse(relative, "a link that leads out of the library");
                continue;
            }
            if (fs::is_directory(source)) {
                refuse(relative, "a link to a folder (publish its files from a real folder)");
                continue;
            }
        } else if (entry.is_directory(status_error)) {
            continue;
        }
        if (!fs::is_regular_file(source, status_error)) {
            refuse(relative, "not a regular file");
            continue;
        }
        RequestNames names = request_names_of(relative);
        if (!names.refusal.empty()) {
            refuse(relative, names.refusal);
            continue;
        }
        PublishedFile file{source, {names.utf8}};
        if (names.gbk.empty())
            plan.notes.push_back("only UTF-8 clients can fetch " + printable_name(relative) +
                                 ": GBK cannot hold its name");
        else if (names.gbk != names.utf8)
            file.names.push_back(names.gbk);
        const size_t index = plan.files.size();
        for (const std::string& name : file.names) {
            const char* encoding = &name == &file.names.front() ? "UTF-8" : "GBK";
            auto [found, inserted] = claims.try_emplace(name, Claim{index, encoding});
            if (!inserted)
                plan.problems.push_back(
                    "clash: the " + std::string(found->second.encoding) + " name of " +
                    printable_name(plan.files[found->second.file].names.front()) + " and the " +
                    encoding + " name of " + printable_name(names.utf8) +
                    " are the same bytes; rename one of them");
        }
        plan.files.push_back(std::move(file));
    }
    if (ec)
        plan.problems.push_back("cannot walk the library: " + ec.message());

    for (const auto& [name, claim] : claims) {
        for (size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1)) {
            auto folder = claims.find(name.substr(0, slash));
            if (folder != claims.end())
                plan.problems.push_back(
                    "clash: the " + std::string(folder->second.encoding) + " name of " +
                    printable_name(plan.files[folder->second.file].names.front()) +
                    " is a folder of the " + claim.encoding + " name of " +
                    printable_name(plan.files[claim.file].names.front()));
        }
    }
    std::sort(plan.problems.begin(), plan.problems.end());
    std::sort(plan.notes.begin(), plan.notes.end());
    return plan;
}

std::string write_static_tree(const PublicationPlan& plan, std::string_view base_address,
                              const fs::path& out) {
    if (!plan.problems.empty())
        return "the library has problems; nothing was published";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(out, ec)))
        return out.string() + " already exists (publish into a new folder)";
    // Built beside its final place and renamed there in one step.
    const fs::path parent = out.parent_path().empty() ? fs::path(".") : out.parent_path();
    std::string pattern = (parent / (out.filename().string() + ".partial-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return "cannot create a folder in " + parent.string();
    const fs::path staging = pattern;
    auto fail = [&staging](const std::string& why) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return why;
    };
    // A web server's own user reads the tree.
    using fs::perms;
    fs::permissions(staging,
                    perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                        perms::others_exec,
                    ec);

    {
        std::ofstream entry(staging / net::service_paths::entry_page, std::ios::binary);
        entry << base_address;
        if (!entry.flush())
            return fail("cannot write the entry page");
    }
    const fs::path content = staging / net::service_paths::content_folder;
    fs::create_directory(content, ec);
    if (ec)
        return fail("cannot create " + content.string());
    for (const PublishedFile& file : plan.files) {
        // The first name holds a copy of its own, never a link to the library's file: a later
        // write onto the library must not reach what is served. The second name links to the
        // copy.
        const fs::path first = content / file.names.front();
        fs::create_directories(first.parent_path(), ec);
        if (ec)
            return fail("cannot create " + first.parent_path().string() + ": " + ec.message());
        std::string copy_error = copy_as_released(file.source, first);
        if (!copy_error.empty())
            return fail(copy_error);
        for (size_t i = 1; i < file.names.size(); ++i) {
            const fs::path other = content / file.names[i];
            fs::create_directories(other.parent_path(), ec);
            if (!ec)
                fs::create_hard_link(first, other, ec);
            if (ec)
                return fail("cannot link " + printable_name(file.names[i]) + ": " + ec.message());
        }
    }
    fs::rename(staging, out, ec);
    if (ec)
        return fail("cannot move the tree to " + out.string() + ": " + ec.message());
    return {};
}

} // namespace service
