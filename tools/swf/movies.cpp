/*
 * Keeps a constant table pairing movie names with descriptions and builder functions; callers list
 * it or look up one entry, and a movie is built only when that entry's build is called.
 */
#include "movies.h"

#include <array>

namespace lanmei::swf::movies {

namespace {

constexpr std::array<NamedMovie, 6> named_movies{{
    {"ks", "opening animation: the blueberry house", opening_animation},
    {"flvplayer", "FLV player driven by FlashVars", flv_player},
    {"balloons", "game: pop the rising balloons", balloon_park},
    {"blueberries", "game: count the blueberries", count_blueberries},
    {"star", "song animation: the little star", little_star},
    {"hop", "animation: the hopping blueberry", hopping_blueberry},
}};

} // namespace

std::span<const NamedMovie> catalogue() {
    return named_movies;
}

// The match is exact and case-sensitive. The result points into the static table, so it must not
// be freed, and it is null for an unknown name.
const NamedMovie* find(std::string_view name) {
    for (const NamedMovie& movie : named_movies)
        if (movie.name == name)
            return &movie;
    return nullptr;
}

} // namespace lanmei::swf::movies
