#include "volume.h"

namespace playback {

// FIXME: the master volume lands with the volume work; until then the slider keeps its
// design position and nothing is opened.
void init_volume() {}

} // namespace playback
