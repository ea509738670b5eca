// lanmei-swf-poster: draws the opening animation's first frame and writes it as C++ source
// that the program carries, with the SHA-256 of the movie it was drawn from.
//
//   lanmei-swf-poster SCALE OUT_CPP [OUT_PNG]
//
// The source defines app::opening_poster_picture() (PNG bytes) and
// app::opening_poster_movie_sha256() (lower-case hex). Nothing is written on an error.
#include "movies.h"
#include "poster.h"
#include "tool_files.h"

#include <QBuffer>
#include <QCryptographicHash>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string cpp_source(const QByteArray& png, const QByteArray& movie_sha256_hex) {
    std::string out = "// Written by lanmei-swf-poster.\n#include \"opening_poster.h\"\n\n"
                      "namespace app {\nnamespace {\nconst unsigned char picture[] = {";
    char byte_text[8];
    for (int at = 0; at < png.size(); ++at) {
        std::snprintf(byte_text, sizeof byte_text, "%s%u,", at % 24 == 0 ? "\n" : "",
                      static_cast<unsigned char>(png[at]));
        out += byte_text;
    }
    out += "\n};\n} // namespace\n\n"
           "std::string_view opening_poster_picture() {\n"
           "    return {reinterpret_cast<const char*>(picture), sizeof picture};\n}\n\n"
           "std::string_view opening_poster_movie_sha256() {\n    return \"" +
           movie_sha256_hex.toStdString() + "\";\n}\n} // namespace app\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: lanmei-swf-poster SCALE OUT_CPP [OUT_PNG]\n", stderr);
        return 2;
    }
    const double scale = std::atof(argv[1]);
    if (!(scale > 0 && scale <= 4)) {
        std::fputs("lanmei-swf-poster: SCALE is a number above 0, at most 4\n", stderr);
        return 2;
    }
    const lanmei::swf::Movie movie = lanmei::swf::movies::opening_movie();
    const lanmei::swf::Bytes movie_bytes = movie.bytes();
    const QByteArray movie_sha256 =
        QCryptographicHash::hash(QByteArrayView(movie_bytes.data(), movie_bytes.size()),
                                 QCryptographicHash::Sha256)
            .toHex();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!lanmei::swf::first_frame_picture(movie, scale).save(&buffer, "PNG")) {
        std::fputs("lanmei-swf-poster: cannot encode the picture\n", stderr);
        return 1;
    }
    if (!tools::write_whole_file(argv[2], cpp_source(png, movie_sha256)) ||
        (argc == 4 && !tools::write_whole_file(argv[3], png.toStdString()))) {
        std::fputs("lanmei-swf-poster: cannot write the output\n", stderr);
        return 1;
    }
    return 0;
}
