// lanmei-skin-writer SOURCE.skin OUT.she: turns a readable skin into its resource.
#include "skin_source.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

int main(int argc, char** argv) {
    // Wrong usage exits with 2; a failure to read, parse or write exits with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: lanmei-skin-writer SOURCE.skin OUT.she\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lanmei-skin-writer: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const auto skin = skin::parse_skin_source(text.str(), error);
    if (!skin) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    // The resource is complete in memory before the output is opened and truncated, so a source
    // that fails to parse leaves an earlier output alone.
    const std::vector<unsigned char> resource = skin::write_she(*skin);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(resource.data()),
              static_cast<std::streamsize>(resource.size()));
    if (!out) {
        std::fprintf(stderr, "lanmei-skin-writer: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
