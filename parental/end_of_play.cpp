#include "end_of_play.h"

#include "guard_link.h"

#include "play_budget.h"
#include "play_gate.h"
#include "play_meter.h"
#include "play_time_state.h"
#include "runtime/controls.h"
#include "runtime/countdown.h"
#include "runtime/notice.h"
#include "runtime/speech.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

namespace parental {
namespace {

using namespace rt::literals;

StopPlayAction stop_play_action = nullptr;

int box_minutes(const rt::Window& window, const char* utf8_name, int empty_value) {
    const std::string text = window.control(rt::utf8_to_gbk(utf8_name)).text();
    return text.empty() ? empty_value : static_cast<int>(time_box_number(text));
}

} // namespace

EndOfPlayOptions read_end_of_play_options(const rt::Window& window) {
    EndOfPlayOptions options;
    options.warning_minutes = box_minutes(window, "编辑框13", 0);
    options.stop_at_end = window.find<rt::ComboBox>("组合框3"_gbk).selected() == 1;
    options.stop_after_minutes = box_minutes(window, "编辑框14", 5);
    return options;
}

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

namespace {

struct PlayEnd {
    bool reached = false;          // play must end now
    std::optional<long long> left; // seconds until it must, while it need not yet
    std::string words;             // what the child is told when it ends
};

// The earliest end: the window's (or midnight's), or the playing entry's category's minutes.
PlayEnd play_end(bool allowed, const rt::LocalDateTime& now) {
    PlayEnd end;
    if (!allowed) {
        end.reached = true;
        end.words = refusal_message();
        return end;
    }
    // With a guard, the end it reported for what plays comes first.
    if (const auto& guard_words = play_time_state().guard_end_words) {
        end.reached = true;
        end.words = *guard_words;
        return end;
    }
    // With a guard, its count decides how long is left (the program's own record and grants
    // are a mirror that may lag behind it).
    if (guard_installed()) {
        end.left = play_time_state().guard_seconds_left;
        return end;
    }
    end.left = seconds_until_end(todays_play_time_settings(), now);
    const std::optional<int> category = metered_category();
    if (category && !meter_paused()) {
        const std::optional<std::int64_t> budget_left = seconds_left_today(*category);
        if (budget_left && (!end.left || *budget_left < *end.left)) {
            end.left = *budget_left;
            end.words = budget_spent_words(*category);
            end.reached = *budget_left <= 0;
        }
        // The day's limit ends what plays as a category's budget does.
        const std::optional<std::int64_t> day_left =
            counts_for_day_limit(*category) ? seconds_left_in_day_limit() : std::nullopt;
        if (day_left && (!end.left || *day_left < *end.left)) {
            end.left = *day_left;
            end.words = day_spent_words();
            end.reached = *day_left <= 0;
        }
    }
    return end;
}

} // namespace

void watch_end_of_play(bool allowed, const rt::LocalDateTime& now) {
    rt::Window& window = shell::main_window();
    PlayTimeState& state = play_time_state();
    const EndOfPlayOptions options = read_end_of_play_options(window);
    const std::int64_t now_ms = rt::monotonic_ms();
    const PlayEnd end = play_end(allowed, now);

    if (!end.reached) {
        state.stop_due_ms.reset(); // the parent opened the window again, or granted more
        const bool within_warning =
            options.warning_minutes > 0 && end.left && *end.left <= options.warning_minutes * 60LL;
        const rt::Control stage = window.control("Flash播放器1"_gbk);
        if (within_warning && !state.warned) {
            // A notice over the stage, read aloud too for a child who does not read yet (or
            // looks away); what plays goes on.
            const std::string words = warning_text(static_cast<int>((*end.left + 59) / 60));
            rt::show_notice(stage, words, 15);
            rt::speech::read_aloud(words);
        }
        // From the warning on, the minutes left count down on the stage; more time (a later
        // end, a grant) takes the countdown away with the warning.
        if (within_warning)
            rt::show_countdown(stage, *end.left);
        else
            rt::hide_countdown();
        state.warned = within_warning;
    } else if (state.was_allowed && options.stop_at_end) {
        // The end has just come: the grace starts.
        state.stop_due_ms = now_ms + options.stop_after_minutes * 60'000LL;
    }
    if (end.reached)
        rt::hide_countdown();
    state.was_allowed = !end.reached;

    if (end.reached && state.stop_due_ms && now_ms >= *state.stop_due_ms) {
        state.stop_due_ms.reset();
        if (stop_play_action)
            stop_play_action(end.words);
    }
}

} // namespace parental
