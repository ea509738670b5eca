// The library laid out as a static tree that any web server or object store can serve with the
// answers of our content service: the entry page as a plain file, every content file under
// each name a client asks for it by.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The names a client may send (after "lmwz/") for one library file, whose relative path on
// disk is UTF-8.
struct RequestNames {
    // Why the file cannot be published; empty when it can.
    std::string refusal;
    // As the browser engine and the media player send it.
    std::string utf8;
    // As the program's own transport sends it. Empty when GBK cannot hold every character of
    // the name; the same bytes as `utf8` for an ASCII name.
    std::string gbk;
};
RequestNames request_names_of(std::string_view relative_name);

struct PublishedFile {
    std::filesystem::path source;   // the library's file, links resolved
    std::vector<std::string> names; // the request names it answers, one or two
};

struct PublicationPlan {
    std::vector<PublishedFile> files;
    // Refused names and clashes, one line each: while there is any, nothing is published.
    std::vector<std::string> problems;
    // Names only UTF-8 clients can fetch, one line each.
    std::vector<std::string> notes;
};

// Walks `content_root` (the library's lmwz folder) and decides every file's request names.
PublicationPlan plan_publication(const std::filesystem::path& content_root);

// Writes the tree of a plan without problems as a release: out/lmxw.asp holding the base
// address and out/lmwz/NAME for every request name, the names of one file hard links of one
// copy (a reflink where the file system shares blocks) that keeps the library file's
// modification time and is read-only. Nothing in it is the library's own file, so the tree
// changes only when it is replaced. `out` must not exist yet; the tree appears there whole or
// not at all. Returns what went wrong, empty on success.
std::string write_static_tree(const PublicationPlan& plan, std::string_view base_address,
                              const std::filesystem::path& out);

// Bytes of a name as a reader can see them: UTF-8 as it is, control bytes and bytes that are
// not UTF-8 as \xNN.
std::string printable_name(std::string_view bytes);

} // namespace service
