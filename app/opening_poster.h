// The opening animation's poster, carried in the program: a picture of the first frame of
// the "ks.swf" shipped beside it, and that movie's SHA-256, so that the poster stands in only
// for the movie it was drawn from.
#pragma once

#include <string_view>

namespace app {

std::string_view opening_poster_picture();      // PNG
std::string_view opening_poster_movie_sha256(); // lower-case hex
} // namespace app
