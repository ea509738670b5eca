// lanmei-swf: writes one of the movies the program ships.
//
//   lanmei-swf NAME OUT_FILE
//
// NAME is one of the names listed by `lanmei-swf --list`. Nothing is written on an error.
#include "movies.h"
#include "tool_files.h"

#include <cstdio>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: lanmei-swf NAME OUT_FILE\nmovies:\n");
    for (const auto& movie : lanmei::swf::movies::catalogue())
        std::fprintf(stderr, "  %-12s %s\n", std::string(movie.name).c_str(),
                     std::string(movie.description).c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const auto& movie : lanmei::swf::movies::catalogue())
            std::printf("%s\n", std::string(movie.name).c_str());
        return 0;
    }
    if (argc != 3)
        return usage();
    const auto* movie = lanmei::swf::movies::find(argv[1]);
    if (movie == nullptr) {
        std::fprintf(stderr, "lanmei-swf: unknown movie '%s'\n", argv[1]);
        return usage();
    }
    lanmei::swf::Bytes bytes = movie->build();
    if (!tools::write_whole_file(argv[2], std::string(bytes.begin(), bytes.end()))) {
        std::fprintf(stderr, "lanmei-swf: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
