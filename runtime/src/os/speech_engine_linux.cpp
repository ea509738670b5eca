// Speech through espeak-ng's library, in its synchronous mode: samples come back through the
// synthesis callback on the calling thread.
#include "speech_engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace rt::os {
namespace {

// On espeak-ng's scale of 0 to 200. Its default of 100 reads about 4 dB under the songs and
// videos at the same master volume; 160 brings reading aloud level with them, and the engine's
// own limiter keeps the peaks whole.
constexpr int speech_volume = 160;

bool initialised = false;
int sample_rate = 0;
const SampleSink* current_sink = nullptr;

int on_samples(short* samples, int count, espeak_EVENT*) {
    // A null buffer marks the end of the text; an aborting sink ends the synthesis (return 1).
    if (!samples || count <= 0 || !current_sink)
        return 0;
    return (*current_sink)(samples, static_cast<std::size_t>(count)) ? 0 : 1;
}

} // namespace

bool initialise_speech_engine() {
    if (initialised)
        return true;
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    if (espeak_ng_Initialize(&context) != ENS_OK) {
        espeak_ng_ClearErrorContext(&context);
        return false;
    }
    if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK)
        return false;
    espeak_SetSynthCallback(on_samples);
    sample_rate = espeak_ng_GetSampleRate();
    initialised = sample_rate > 0;
    return initialised;
}

int speech_sample_rate() {
    return sample_rate;
}

bool select_speech_voice(const std::string& voice) {
    if (!initialised || espeak_ng_SetVoiceByName(voice.c_str()) != ENS_OK)
        return false;
    // Set with each voice, so that no voice's own settings bring back the default.
    espeak_SetParameter(espeakVOLUME, speech_volume, 0);
    return true;
}

void synthesize_speech(std::string_view utf8, const SampleSink& deliver) {
    if (!initialised)
        return;
    // The engine wants a terminated text.
    const std::string text(utf8);
    current_sink = &deliver;
    espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                         nullptr, nullptr);
    current_sink = nullptr;
}

} // namespace rt::os
