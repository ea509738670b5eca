#include "end_of_play.h"

#include "play_gate.h"
#include "play_time_state.h"
#include "runtime/countdown.h"
#include "runtime/notice.h"
#include "runtime/speech.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

#include <cstdlib>

namespace parental {
namespace {

using namespace rt::literals;

StopPlayAction stop_play_action = nullptr;

void warn(std::int64_t seconds_left) {
    PlayTimeState& state = play_time_state();
    const rt::Control stage = shell::main_window().control("Flash播放器1"_gbk);
    if (!state.warned) {
        // A notice over the stage, read aloud too for a child who does not read yet (or looks
        // away); what plays goes on.
        const std::string words = warning_text(static_cast<int>((seconds_left + 59) / 60));
        rt::show_notice(stage, words, 15);
        rt::speech::read_aloud(words);
        state.warned = true;
    }
    // From the warning on, the minutes left count down on the stage.
    rt::show_countdown(stage, seconds_left);
}

} // namespace

void set_stop_play_action(StopPlayAction action) {
    stop_play_action = action;
}

void stop_play_now(const std::string& words) {
    if (stop_play_action)
        stop_play_action(words);
}

std::string warning_text(int minutes_left) {
    return "小朋友，再玩"_gbk + std::to_string(minutes_left) + "分钟就要休息啦！"_gbk;
}

void follow_lock_report(const std::optional<MeterReport>& report) {
    PlayTimeState& state = play_time_state();
    if (!report) {
        // Nothing plays: nothing to warn of.
        state.warned = false;
        rt::hide_countdown();
        return;
    }
    if (!report->answered) {
        // A guard that stops answering ends what plays at once.
        state.warned = false;
        rt::hide_countdown();
        stop_play_now(guard_missing_words());
        return;
    }
    const std::string& reply = report->reply;
    if (reply.starts_with("WARN ")) {
        warn(std::atoll(reply.c_str() + 5));
        return;
    }
    if (reply.starts_with("STOP ")) {
        const std::optional<int> category = metered_category();
        state.warned = false;
        rt::hide_countdown();
        stop_play_now(end_words(reply.substr(5), category.value_or(0)));
        return;
    }
    // Play goes on: more time took the warning away, or the end came and what plays is let
    // finish.
    if (reply.starts_with("OK "))
        state.warned = false;
    rt::hide_countdown();
}

} // namespace parental
