// The media library's reading aloud, behind the kernel's rt::speech (see media_engine.h).
#pragma once

#include "runtime/speech.h"

#include <cstdint>
#include <optional>
#include <string>

namespace rt::detail::reading {

void read_aloud(const std::string& utf8, const std::optional<std::string>& voice);
void pause();
void resume();
void stop();
speech::ReadingState state();
std::int64_t samples_played();
double energy_played();

} // namespace rt::detail::reading
