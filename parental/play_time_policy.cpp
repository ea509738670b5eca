#include "play_time_policy.h"

#include "end_of_play.h"
#include "guard_link.h"
#include "guard_settings_sync.h"
#include "more_time.h"
#include "play_budget.h"
#include "play_clock.h"
#include "play_gate.h"
#include "play_meter.h"
#include "play_record.h"
#include "play_time_state.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

#include <cstdlib>

namespace parental {
namespace {

using namespace rt::literals;

// Weekday check boxes by weekday, Sunday first.
constexpr int weekday_check_boxes[7] = {24, 18, 19, 20, 21, 22, 23};

} // namespace

PlayTimeSettings read_play_time_settings(const rt::Window& window) {
    PlayTimeSettings settings;
    settings.times = read_time_window(window);
    for (int day = 0; day < 7; ++day)
        settings.allowed_weekdays[static_cast<size_t>(day)] =
            window.find<rt::CheckBox>("选择框"_gbk + std::to_string(weekday_check_boxes[day]))
                .checked();
    return settings;
}

PlayTimeSettings todays_play_time_settings() {
    PlayTimeSettings settings = read_play_time_settings(shell::main_window());
    // A grant lives in the play record: without one there is none, and no record is made just
    // to look (a start writes nothing it does not need).
    if (rt::file_exists(play_record_path()))
        settings.times.end_minute += granted_minutes(today_start(), time_window_grant);
    return settings;
}

namespace {

struct Evaluation {
    bool allowed;
    rt::LocalDateTime when;
};

Evaluation evaluate() {
    rt::Window& window = shell::main_window();
    const PlayMoment moment = play_moment();
    bool allowed = play_allowed_at(todays_play_time_settings(), moment.when);
    play_time_state().play_allowed = allowed ? 1 : 0;
    keep_time_mark_fresh();
    // The panel says which clock decides.
    window.control("标签12"_gbk).set_text(moment.from_server ? "服务器时间"_gbk : "本机时间"_gbk);
    return {allowed, moment.when};
}

// The guard's share of a tick: the panel takes its settings once it answers, and what plays
// is reported; a guard that stops answering while something plays ends it at once.
void report_to_guard() {
    PlayTimeState& state = play_time_state();
    if (!state.guard_settings_taken)
        state.guard_settings_taken = take_settings_from_guard();
    const std::optional<int> category = metered_category();
    state.guard_seconds_left.reset();
    if (!category) {
        state.guard_end_words.reset();
        return;
    }
    const std::optional<std::string> reply =
        ask_guard(meter_paused() ? "REPORT paused" : "REPORT playing");
    if (!reply) {
        state.guard_end_words.reset();
        stop_play_now(guard_missing_words());
        return;
    }
    if (!reply->starts_with("END ")) {
        state.guard_end_words.reset();
        if (reply->starts_with("OK ") && std::atoll(reply->c_str() + 3) >= 0)
            state.guard_seconds_left = std::atoll(reply->c_str() + 3);
        return;
    }
    const auto why = static_cast<PlayOutcome>(std::atoi(reply->c_str() + 4));
    if (why != PlayOutcome::RefusedBudget)
        state.guard_end_words = refusal_message();
    else
        state.guard_end_words =
            reply->ends_with(" day") ? day_spent_words() : budget_spent_words(*category);
}

} // namespace

bool evaluate_play_time_policy() {
    return evaluate().allowed;
}

void bind_play_time_timer(rt::Window& window) {
    window.bind("时钟4"_gbk, rt::ControlEvent::Tick, [] {
        const Evaluation evaluation = evaluate();
        // The meter follows the media player (its events may have come before the entry was
        // metered) and counts the seconds since the last tick.
        const auto media = shell::main_window().find<rt::MediaPlayer>("播放器"_gbk);
        meter_media_state(media.playing(), media.paused(), media.ended());
        advance_meter();
        if (guard_installed())
            report_to_guard();
        watch_end_of_play(evaluation.allowed, evaluation.when);
    });
}

std::string refusal_message() {
    return "小朋友，今天我们玩的时间到了哟！"_gbk;
}

std::string refusal_substitute() {
    return rt::program_directory() + "\\ks.swf";
}

std::string play_time_gate(std::string_view requested_item) {
    if (evaluate_play_time_policy())
        return std::string(requested_item);
    std::string substitute = refusal_substitute();
    tell_refusal(refusal_message(), window_more_time_slot());
    return substitute;
}

} // namespace parental
