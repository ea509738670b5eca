#include "startup.h"

namespace app {

// FIXME: no skin engine is carried yet; the program runs with the toolkit's own look, which
// is exactly what a missing engine means.
bool load_skin_engine() {
    return false;
}

void attach_skin(std::span<const unsigned char>) {}

} // namespace app
