// More time on the spot: a refusal for the time window or a spent budget offers "请爸爸妈妈来",
// which opens the password prompt; the parent's password, checked as for the settings panel,
// then offers "再玩15分钟" / "再玩30分钟" for what ran out, for today only.
#pragma once

#include <optional>
#include <string>

namespace parental {

// Tells the child of a refusal (GBK words); when more minutes can be granted for `grant_slot`
// (a category, day_limit_grant or time_window_grant), offers to fetch a parent.
void tell_refusal(const std::string& words, std::optional<int> grant_slot);

// The time window's grant slot while play is refused after today's end on a ticked weekday;
// none before the start, on an unticked weekday, or with a guard, which keeps the window.
std::optional<int> window_more_time_slot();

// What the open password prompt was opened to grant more time for; none when it was opened
// for the settings panel. Taking it clears it.
std::optional<int> take_pending_more_time();
void forget_pending_more_time();

// Once the parent's password is right: asks how many minutes and grants them.
void offer_more_time(int grant_slot);

} // namespace parental
