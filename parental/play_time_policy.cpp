#include "play_time_policy.h"

#include "end_of_play.h"
#include "lock_link.h"
#include "lock_settings_copy.h"
#include "play_meter.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"


namespace parental {

using namespace rt::literals;

namespace {

LengthLeftSource length_left_source = nullptr;

// Which clock decides, on the panel.
void show_clock() {
    const std::optional<std::string> reply = ask_lock("CLOCK");
    const bool service = reply && reply->ends_with(" service");
    shell::main_window()
        .control("标签12"_gbk)
        .set_text(service ? "服务器时间"_gbk : "本机时间"_gbk);
}

} // namespace

void play_time_tick() {
    lock_tick();
    refresh_lock_settings();
    show_clock();
    // The meter follows the media player (its events may have come before the entry was
    // metered), then what plays is reported and the lock's answer followed.
    const auto media = shell::main_window().find<rt::MediaPlayer>("播放器"_gbk);
    meter_media_state(media.playing(), media.paused(), media.ended());
    follow_lock_report(
        report_to_lock(length_left_source ? length_left_source() : std::optional<std::int64_t>()));
}

void set_length_left_source(LengthLeftSource source) {
    length_left_source = source;
}

void bind_play_time_timer(rt::Window& window) {
    window.bind("时钟4"_gbk, rt::ControlEvent::Tick, play_time_tick);
}

std::string refusal_message() {
    return "小朋友，今天我们玩的时间到了哟！"_gbk;
}

std::string refusal_substitute() {
    return rt::program_directory() + "\\ks.swf";
}

} // namespace parental
