#include "play_failure.h"

#include "parental/play_meter.h"
#include "runtime/notice.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

namespace playback {

using namespace rt::literals;

std::string play_failure_words() {
    return "这个节目现在打不开，等一会儿再试试吧"_gbk;
}

void show_play_failure() {
    // What cannot play is no play: the record keeps it as such and counts none of its time.
    parental::meter_could_not_play();
    rt::show_notice(shell::main_window().control("播放器"_gbk), play_failure_words(), 0);
}

void hide_play_failure() {
    if (rt::notice_text() == play_failure_words())
        rt::hide_notice();
}

void bind_play_failures(rt::Window& window) {
    window.bind("播放器"_gbk, rt::ControlEvent::Failed, show_play_failure);
    window.bind("Flash播放器1"_gbk, rt::ControlEvent::Failed, show_play_failure);
}

} // namespace playback
