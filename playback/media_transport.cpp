#include "media_transport.h"

#include "parental/play_time_policy.h"
#include "play_item.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

namespace playback {

using namespace rt::literals;

void resume_media() {
    auto media = shell::main_window().find<rt::MediaPlayer>("播放器"_gbk);
    if (parental::evaluate_play_time_policy()) {
        media.play();
        return;
    }
    // The play routine's gate refuses it: the message, then the opening animation.
    play_item(media.url());
}

void bind_media_transport(rt::Window& window) {
    window.bind("播放器"_gbk, rt::ControlEvent::PlayPressed, resume_media);
}

} // namespace playback
