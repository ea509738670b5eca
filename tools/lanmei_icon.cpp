// lanmei-icon: writes the program's blueberry icon as a PNG file for the desktop.
//
//   lanmei-icon SIZE OUTPUT.png
//
// SIZE is a multiple of 16: the program's own 16 x 16 icon is enlarged pixel by pixel, so the
// desktop shows the same berry the window carries, sharp at every size.
#include "shell/artwork.h"

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lanmei-icon SIZE OUTPUT.png\n");
        return 2;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[1], &end, 10);
    constexpr int source_size = shell::window_icon_size;
    if (*end != '\0' || size < source_size || size > 1024 || size % source_size != 0) {
        std::fprintf(stderr, "lanmei-icon: SIZE must be a multiple of %d up to 1024\n",
                     source_size);
        return 2;
    }
    const std::vector<std::uint8_t> pixels = shell::window_icon_rgba();
    QImage source(pixels.data(), source_size, source_size, source_size * 4,
                  QImage::Format_RGBA8888);
    const int side = static_cast<int>(size);
    QImage icon = source.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "lanmei-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
