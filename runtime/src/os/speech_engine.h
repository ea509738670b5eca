// The platform's text-to-speech engine: synthesis to 16-bit mono samples on the calling thread.
// The engine keeps global state, so one thread makes every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rt::os {

// Readies the engine; false when it or its voice data is missing. Idempotent.
bool initialise_speech_engine();
// Samples per second of what synthesize() delivers; valid after initialisation.
int speech_sample_rate();
// Chooses the voice by name; false when it is not installed.
bool select_speech_voice(const std::string& voice);
// Synthesizes UTF-8 text, handing each piece of samples to `deliver`, which returns false to
// abort. Returns when the text is done or aborted.
using SampleSink = std::function<bool(const std::int16_t* samples, std::size_t count)>;
void synthesize_speech(std::string_view utf8, const SampleSink& deliver);

} // namespace rt::os
