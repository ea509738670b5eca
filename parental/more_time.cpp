#include "more_time.h"

#include "lock_link.h"
#include "parents_page.h"
#include "runtime/message_box.h"
#include "runtime/notice.h"
#include "runtime/processes.h"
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

constexpr int granted_notice_seconds = 4;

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
    if (chosen < 0 || chosen >= static_cast<int>(std::size(minutes_offered)))
        return;
    const int minutes = minutes_offered[chosen];
    // The lock counts the grant from now itself, by its own clock and record.
    const bool granted =
        ask_lock("GRANT " + std::to_string(grant_slot) + " " + std::to_string(minutes) + " " +
                 std::to_string(rt::this_account())) == "OK";
    rt::show_notice(shell::main_window().control("Flash播放器1"_gbk),
                    granted ? "好啦，可以再玩"_gbk + std::to_string(minutes) + "分钟！"_gbk
                            : "没能加上时间，请到设置里看看"_gbk,
                    granted_notice_seconds);
}

} // namespace parental
