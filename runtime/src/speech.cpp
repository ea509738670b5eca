// Reading aloud: the kernel's side, handing each call to the media library. Only a reading
// loads the library; the other calls have nothing to act on before one.
#include "runtime/speech.h"

#include "media/media_engine.h"
#include "runtime/text.h"

namespace rt {
namespace {

std::optional<std::string> voice_for_tests;

} // namespace

namespace speech {

void read_aloud(std::string_view gbk) {
    // Without the library nothing is heard, as without a voice or a sound output.
    if (const detail::MediaEngine* engine = detail::media_engine())
        engine->read_aloud(gbk_to_utf8(gbk), voice_for_tests);
}
void pause() {
    if (const detail::MediaEngine* engine = detail::loaded_media_engine())
        engine->pause_reading();
}
void resume() {
    if (const detail::MediaEngine* engine = detail::loaded_media_engine())
        engine->resume_reading();
}
void stop() {
    if (const detail::MediaEngine* engine = detail::loaded_media_engine())
        engine->stop_reading();
}
ReadingState state() {
    const detail::MediaEngine* engine = detail::loaded_media_engine();
    return engine ? engine->reading_state() : ReadingState::Idle;
}

} // namespace speech

namespace testing {

std::int64_t speech_samples_played() {
    const detail::MediaEngine* engine = detail::loaded_media_engine();
    return engine ? engine->speech_samples_played() : 0;
}
double speech_energy_played() {
    const detail::MediaEngine* engine = detail::loaded_media_engine();
    return engine ? engine->speech_energy_played() : 0;
}
void set_speech_voice(std::optional<std::string> voice) {
    voice_for_tests = std::move(voice);
}

} // namespace testing

} // namespace rt
