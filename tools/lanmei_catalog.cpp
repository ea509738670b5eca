// lanmei-catalog: packs a UTF-8 list of content file names into a stored catalog with the
// build's catalog key, and unpacks a stored catalog back into a list.
//
//   lanmei-catalog pack LIST.txt OUT.ini
//   lanmei-catalog unpack IN.ini OUT.txt
//
// Bad input is reported on standard error with a non-zero exit, and nothing is written.
#include "build_settings.h"
#include "catalog/catalog_format.h"
#include "runtime/text.h"
#include "tool_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Returns the exit status for refused input, so a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "lanmei-catalog: %s\n", message.c_str());
    return 1;
}

int pack(const std::string& list_path, const std::string& out_path) {
    std::optional<std::string> list = tools::read_whole_file(list_path);
    if (!list)
        return fail("cannot read " + list_path);
    std::vector<std::string> names;
    size_t start = 0;
    int line_number = 0;
    // A final line break adds no name: for "a\n" start becomes 2, the size, and the loop ends.
    // "a\n\n" has a second, empty line and is refused. An empty file packs an empty list.
    while (start < list->size()) {
        size_t end = list->find('\n', start);
        if (end == std::string::npos)
            end = list->size();
        std::string name = list->substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (!name.empty() && name.back() == '\r')
            name.pop_back(); // a CR LF line ending
        const std::string where = list_path + ":" + std::to_string(line_number) + ": ";
        if (name.empty())
            return fail(where + "empty name");
        std::string gbk = rt::utf8_to_gbk(name);
        // Converting back must give the same bytes; a character lost or replaced on the way to GBK
        // shows up as a difference here.
        if (rt::gbk_to_utf8(gbk) != name)
            return fail(where + "not UTF-8 text that GBK can hold");
        // The name rules are applied to the GBK bytes, the form that is stored. An empty reason
        // means the name is accepted.
        std::string why = catalog::invalid_catalog_name(gbk);
        if (!why.empty())
            return fail(where + why);
        names.push_back(std::move(gbk));
    }
    if (!tools::write_whole_file(
            out_path, catalog::pack_catalog(names, rt::utf8_to_gbk(build_settings::catalog_key))))
        return fail("cannot write " + out_path);
    return 0;
}

// The reverse of pack: it needs the same build key, converted to GBK in the same way.
int unpack(const std::string& stored_path, const std::string& out_path) {
    std::optional<std::string> stored = tools::read_whole_file(stored_path);
    if (!stored)
        return fail("cannot read " + stored_path);
    catalog::UnscrambledCatalog plain =
        catalog::unscramble_catalog_text(*stored, rt::utf8_to_gbk(build_settings::catalog_key));
    // Must come before the body is used, so that text unscrambled with another key never reaches
    // OUT.txt.
    if (!plain.key_ok)
        return fail(stored_path + ": the catalog key does not match this build's key");
    std::string list;
    // Each name gets its own LF, the last one too, which pack reads back without seeing an extra
    // line.
    for (std::string_view name : catalog::split_list_lines(plain.body)) {
        list += rt::gbk_to_utf8(name);
        list += '\n';
    }
    if (!tools::write_whole_file(out_path, list))
        return fail("cannot write " + out_path);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "pack")
        return pack(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "unpack")
        return unpack(argv[2], argv[3]);
    // Status 2 marks a wrong command line, while 1 marks input or files that were refused.
    std::fprintf(stderr, "usage: lanmei-catalog pack LIST.txt OUT.ini\n"
                         "       lanmei-catalog unpack IN.ini OUT.txt\n");
    return 2;
}
