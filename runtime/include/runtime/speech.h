// Reading aloud: one text at a time through the platform's speech engine, on the default
// sound output. Every call is made on the GUI thread and returns at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt::speech {

enum class ReadingState { Idle, Reading, Paused };

// Stops what is being read and reads this text (GBK) from its beginning. Without an installed
// voice or a sound output nothing is heard and the state falls back to Idle.
void read_aloud(std::string_view gbk);
// Reading → Paused; nothing otherwise.
void pause();
// Paused → Reading, going on where it paused; nothing otherwise.
void resume();
// Ends any reading; its remaining sound is dropped.
void stop();
ReadingState state();

} // namespace rt::speech

namespace rt::testing {
// 16-bit samples handed to the sound output since the program started.
std::int64_t speech_samples_played();
// The sum of those samples squared, each sample on a full scale of 1.
double speech_energy_played();
// Readings started from now on use this voice (std::nullopt: the built-in choice).
void set_speech_voice(std::optional<std::string> voice);
} // namespace rt::testing
