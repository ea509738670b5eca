// The media library: the media player's stage, the super buttons' sounds and reading aloud,
// behind the table the kernel loads.
#include "media_engine.h"
#include "media_stage.h"
#include "speech_reader.h"
#include "wave_player.h"

namespace rt::detail {
namespace {

std::unique_ptr<ButtonSound> create_button_sound(std::vector<std::uint8_t> wave) {
    return std::make_unique<WavePlayer>(std::move(wave));
}

const MediaEngine engine = {
    .create_stage = create_media_stage,
    .create_button_sound = create_button_sound,
    .read_aloud = reading::read_aloud,
    .pause_reading = reading::pause,
    .resume_reading = reading::resume,
    .stop_reading = reading::stop,
    .reading_state = reading::state,
    .speech_samples_played = reading::samples_played,
    .speech_energy_played = reading::energy_played,
};

} // namespace
} // namespace rt::detail

extern "C" __attribute__((visibility("default"))) const rt::detail::MediaEngine*
lanmei_media_engine() {
    return &rt::detail::engine;
}
