// More time on the spot: a refusal the lock says more minutes would open (the window's end
// today, a spent budget, the day's limit) offers "请爸爸妈妈来", which opens the password
// prompt; the parent's password, checked by the lock as for the settings panel, then offers
// "再玩15分钟" / "再玩30分钟" for what ran out, for today and this account only.
#pragma once

#include <optional>
#include <string>

namespace parental {

// Tells the child of a refusal (GBK words); when more minutes can be granted for `grant_slot`
// (a category, the day's limit or the window's end), offers to fetch a parent.
void tell_refusal(const std::string& words, std::optional<int> grant_slot);

// What the open password prompt was opened to grant more time for; none when it was opened
// for the settings panel. Taking it clears it.
std::optional<int> take_pending_more_time();
void forget_pending_more_time();

// Once the parent's password is right: asks how many minutes and has the lock grant them,
// counted from now.
void offer_more_time(int grant_slot);

} // namespace parental
