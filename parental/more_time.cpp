/*
 * Leads from a refusal to a grant in separate steps. tell_refusal opens the password prompt and
 * leaves the slot in pending_slot; once the password is right, the slot is taken from there and
 * passed to offer_more_time, which asks for the minutes and grants them. The steps share nothing
 * but that slot, so a prompt given up must clear it with forget_pending_more_time, or a later
 * password would find an old request.
 */
#include "more_time.h"

#include "guard_link.h"
#include "lock_rules.h"
#include "parents_page.h"
#include "play_budget.h"
#include "play_clock.h"
#include "play_time_policy.h"
#include "runtime/message_box.h"
#include "runtime/notice.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "settings_panel.h"
#include "shell/main_window.h"

#include <iterator>
#include <utility>

namespace parental {
namespace {

using namespace rt::literals;

// Kept outside the functions because the grant is offered in a later call than the one that opened
// the prompt.
std::optional<int> pending_slot;

constexpr int seconds_per_day = 86400;
constexpr int granted_notice_seconds = 4;

// Seconds the slot is over its end now (0 when it is not): a grant adds them first, so that
// "15 more minutes" are 15 minutes from now.
std::int64_t seconds_over(int grant_slot) {
    // Stays none where the slot has no limit, which counts as 0 seconds over.
    std::optional<std::int64_t> left;
    if (grant_slot == time_window_grant) {
        const TimeWindow& times = todays_play_time_settings().times;
        const rt::LocalDateTime now = play_moment().when;
        const long long end = seconds_of_day(times.end_hour, times.end_minute, times.end_second);
        // The end second is still allowed, hence the 1: with an end of 72000 and now 72301, left
        // is -300, so the slot is 300 seconds over.
        left = end + 1 - seconds_of_day(now.hour, now.minute, now.second);
    } else if (grant_slot == day_limit_grant) {
        left = seconds_left_in_day_limit();
    } else {
        left = seconds_left_today(grant_slot);
    }
    return left && *left < 0 ? -*left : 0;
}

// Slots from 1 up are categories and are named in the question; the day limit and the time window
// get the general one.
std::string more_time_question(int grant_slot) {
    if (grant_slot >= 1)
        return "今天的"_gbk + category_caption(grant_slot) + "再玩多久？"_gbk;
    return "今天再玩多久？"_gbk;
}

} // namespace

void tell_refusal(const std::string& words, std::optional<int> grant_slot) {
    if (!grant_slot) {
        rt::message_box(words);
        return;
    }
    const int fetch_parent = 0;
    // Any other result, such as the second button, leaves the prompt closed and the pending slot
    // untouched.
    if (rt::choice_box(words, {"请爸爸妈妈来"_gbk, "知道了"_gbk}) != fetch_parent)
        return;
    open_password_prompt();
    // Set after the prompt opens, so that this slot stands whatever opening it does to an earlier
    // one.
    pending_slot = grant_slot;
}

std::optional<int> window_more_time_slot() {
    if (guard_installed())
        return std::nullopt;
    const PlayTimeSettings settings = todays_play_time_settings();
    const rt::LocalDateTime now = play_moment().when;
    const TimeWindow& times = settings.times;
    const long long end = seconds_of_day(times.end_hour, times.end_minute, times.end_second);
    const bool after_end = seconds_of_day(now.hour, now.minute, now.second) > end;
    const bool day_ticked = settings.allowed_weekdays.at(static_cast<size_t>(now.weekday % 7));
    // The end second itself does not count as after the end: with an end of 20:00:00 the offer
    // begins at 20:00:01.
    if (!after_end || !day_ticked || end >= seconds_per_day)
        return std::nullopt;
    return time_window_grant;
}

std::optional<int> take_pending_more_time() {
    // Reads and clears in one step, so one right password leads to one offer at most.
    return std::exchange(pending_slot, std::nullopt);
}

void forget_pending_more_time() {
    pending_slot.reset();
}

void offer_more_time(int grant_slot) {
    const int minutes_offered[] = {15, 30};
    const int chosen = rt::choice_box(more_time_question(grant_slot),
                                      {"再玩15分钟"_gbk, "再玩30分钟"_gbk, "不用了"_gbk});
    // The buttons' order matches minutes_offered; the extra last button, index 2, and a negative
    // result both grant nothing.
    if (chosen < 0 || chosen >= static_cast<int>(std::size(minutes_offered)))
        return;
    const int minutes = minutes_offered[chosen];
    // A guard counts the grant from now itself, by its own clock and record.
    const std::int64_t over_minutes = guard_installed() ? 0 : (seconds_over(grant_slot) + 59) / 60;
    // The overrun is rounded up to whole minutes: 301 seconds over become 6, so choosing 15 grants
    // 21. The notice still names 15, the minutes playable from now.
    const bool granted = grant_minutes_today(grant_slot, minutes + static_cast<int>(over_minutes));
    rt::show_notice(shell::main_window().control("Flash播放器1"_gbk),
                    granted ? "好啦，可以再玩"_gbk + std::to_string(minutes) + "分钟！"_gbk
                            : "没能加上时间，请到设置里看看"_gbk,
                    granted_notice_seconds);
}

} // namespace parental
