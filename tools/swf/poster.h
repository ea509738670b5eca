// The poster of a movie: a picture of its first frame, drawn from the same shapes and
// placements the movie is written from, so that the program can show it while the Flash
// runtime is still starting.
#pragma once

#include "swf_writer.h"

#include <QImage>

namespace lanmei::swf {

// Frame 1 of `movie` at `scale` times its stage size: the background colour, then every
// character placed before the first ShowFrame, sprites at their own frame 1.
QImage first_frame_picture(const Movie& movie, double scale);

} // namespace lanmei::swf
