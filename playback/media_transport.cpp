#include "media_transport.h"

#include "list_activation.h"
#include "parental/play_gate.h"
#include "parental/play_meter.h"
#include "playback_state.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

namespace playback {

using namespace rt::literals;

void resume_media() {
    auto media = shell::main_window().find<rt::MediaPlayer>("播放器"_gbk);
    // An entry that could not play stays so until a new one: nothing to ask, nothing to count.
    if (media.failed())
        return;
    const PlaybackState& state = playback_state();
    // What the player was given last is its entry; the file's own name where none was said.
    const std::string url = media.url();
    const std::string name = !state.media_entry_name.empty()
                                 ? state.media_entry_name
                                 : url.substr(rt::find_last_character_of(url, "\\/") + 1);
    const std::optional<int> paused_category =
        parental::meter_paused() ? parental::metered_category() : std::nullopt;
    const parental::PlayDecision decision =
        paused_category ? parental::decide_resume(*paused_category, name)
                        : parental::decide_play(state.media_entry_category, name);
    if (decision.outcome != parental::PlayOutcome::Played) {
        refuse_entry(decision);
        return;
    }
    if (!paused_category)
        parental::start_meter(decision.category, name, true);
    media.play();
}

void bind_media_transport(rt::Window& window) {
    window.bind("播放器"_gbk, rt::ControlEvent::PlayPressed, resume_media);
    window.bind("播放器"_gbk, rt::ControlEvent::PlaybackChanged, [] {
        const auto media = shell::main_window().find<rt::MediaPlayer>("播放器"_gbk);
        parental::meter_media_state(media.playing(), media.paused(), media.ended());
    });
}

} // namespace playback
