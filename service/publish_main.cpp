// lanmei-publish --base URL LIBRARY OUT
// Lays out LIBRARY (the folder lanmei-service --root serves) as a static tree in OUT for any web
// server or CDN: OUT/lmxw.asp holding the base address, OUT/lmwz/ with every content file and
// catalog under its UTF-8 name and its GBK name, copied with their modification times. OUT is a
// release: nothing in it changes when the library does; service/deploy/lanmei-switch-release
// puts it in service. The gateway (db/) is not static: the web server passes it to
// lanmei-service. Problems are reported on standard error with a non-zero exit, and then
// nothing is written.
#include "net/service_address.h"
#include "net/service_paths.h"
#include "static_tree.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* usage = "usage: lanmei-publish --base URL LIBRARY OUT\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "lanmei-publish: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[1]) != "--base") {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string base = argv[2];
    if (!base.empty() && base.back() != '/')
        base += '/';
    // The program believes only such an entry page; anything else would leave it offline.
    if (net::accepted_service_base(base).empty())
        return fail("--base wants an absolute http or https address, printable ASCII without "
                    "spaces, quotes, a user name, a query or a fragment");
    const std::filesystem::path library = argv[3], out = argv[4];

    service::PublicationPlan plan =
        service::plan_publication(library / net::service_paths::content_folder);
    for (const std::string& note : plan.notes)
        std::fprintf(stderr, "lanmei-publish: note: %s\n", note.c_str());
    for (const std::string& problem : plan.problems)
        std::fprintf(stderr, "lanmei-publish: %s\n", problem.c_str());
    if (!plan.problems.empty())
        return fail("nothing was published");

    std::string error = service::write_static_tree(plan, base, out);
    if (!error.empty())
        return fail(error);
    size_t names = 0;
    for (const service::PublishedFile& file : plan.files)
        names += file.names.size();
    std::printf("lanmei-publish: %zu files under %zu names in %s, entry page for %s\n",
                plan.files.size(), names, out.string().c_str(), base.c_str());
    return 0;
}
