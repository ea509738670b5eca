// The movies the program ships, each built from code, and the table that names them for the
// lanmei-swf command.
#pragma once

#include "byte_writer.h"
#include "swf_writer.h"

#include <span>
#include <string_view>

namespace lanmei::swf::movies {

Bytes opening_animation(); // ks: the blueberry house
// The opening animation before it is written, for drawing its poster.
Movie opening_movie();
Bytes flv_player();        // Flvplayer: plays the FLV named in its FlashVars
Bytes balloon_park();      // balloons: pop the rising balloons
Bytes count_blueberries(); // blueberries: pick the number of berries shown
Bytes little_star();       // star: a twinkling star and its song
Bytes hopping_blueberry(); // hop: a blueberry hops across the meadow

struct NamedMovie {
    std::string_view name;
    std::string_view description;
    Bytes (*build)();
};

std::span<const NamedMovie> catalogue();
const NamedMovie* find(std::string_view name);

} // namespace lanmei::swf::movies
