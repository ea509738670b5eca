// The skin the program carries inside itself: the engine's shared object and our resource,
// both made at build time from skin/ and never present as files where the program runs.
#pragma once

#include <span>

namespace skin {

std::span<const unsigned char> carried_skin_engine();
std::span<const unsigned char> carried_skin_resource();

} // namespace skin
