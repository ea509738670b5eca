#include "play_gate.h"

#include "lock/lock_core.h"
#include "lock/lock_words.h"
#include "lock_link.h"
#include "lock_settings_copy.h"
#include "parents_page.h"
#include "play_meter.h"
#include "play_time_policy.h"
#include "play_time_state.h"
#include "runtime/text.h"
#include "shell/category_lookup.h"

#include <algorithm>
#include <cstdlib>

namespace parental {
namespace {

using namespace rt::literals;

// Which category the catalogs in the program's folder give an entry:
// - listed by the catalogs: the list it was played from while that category is open, else its
//   first open category; when every category listing it is closed, that closed one (the lock
//   refuses it, however it was reached: the recent list, a search, a list shown before the
//   parent closed it);
// - listed by none (its catalog deleted, or a renamed copy): the list it was played from; from
//   the recent list or a search, while the parent restricts categories, a closed category
//   whose catalog is not there to say the name is not its (the lock refuses it), else none.
// The lock counts a name it counted before for that category, whatever is claimed here.
int claimed_category(int listed, std::string_view name) {
    const bool restricted = categories_restricted();
    if (listed != 0 && !restricted)
        return listed;
    const std::vector<int> flags = shell::categories_listing(name);
    if (!flags.empty()) {
        const auto open = std::find_if(flags.begin(), flags.end(), category_open);
        if (open == flags.end())
            return listed != 0 ? listed : flags.front();
        const bool listed_counts = listed != 0 && category_open(listed) &&
                                   std::find(flags.begin(), flags.end(), listed) != flags.end();
        return listed_counts ? listed : *open;
    }
    if (!restricted || listed != 0)
        return listed;
    for (int flag = 1; flag <= lock::category_count; ++flag)
        if (!category_open(flag) && !shell::catalog_readable(flag))
            return flag;
    return 0;
}

PlayDecision refused(PlayOutcome why, int category, std::string words,
                     std::optional<int> more_time_for = std::nullopt) {
    PlayDecision decision{why, category, std::move(words), more_time_for, false};
    decision.resets_players = why == PlayOutcome::RefusedWindow ||
                              why == PlayOutcome::RefusedWeekday ||
                              why == PlayOutcome::RefusedNoGuard;
    return decision;
}

// The lock's answer ("OK ..." or "NO <why>[ more]") as a decision.
PlayDecision decision_of(const std::optional<std::string>& reply, int category) {
    if (!reply)
        return refused(PlayOutcome::RefusedNoGuard, category, guard_missing_words());
    // "OK <seconds left> <the category it counts for>"
    if (reply->starts_with("OK")) {
        const size_t counted = reply->rfind(' ');
        const int category_counted = counted != std::string::npos && counted > 3
                                         ? std::atoi(reply->c_str() + counted + 1)
                                         : category;
        return {PlayOutcome::Played, category_counted, {}, {}, false};
    }
    const std::string why = reply->starts_with("NO ") ? reply->substr(3) : std::string();
    const bool more = why.ends_with(" more");
    const std::string word = why.substr(0, why.find(' '));
    // "budget <category>": the category whose minutes are spent.
    if (word == "budget" && why.size() > 7)
        category = std::atoi(why.c_str() + 7);
    if (word == "window")
        return refused(PlayOutcome::RefusedWindow, category, refusal_message(),
                       more ? std::optional<int>(lock::window_grant) : std::nullopt);
    if (word == "weekday")
        return refused(PlayOutcome::RefusedWeekday, category, refusal_message());
    if (word == "budget")
        return refused(PlayOutcome::RefusedBudget, category, budget_spent_words(category),
                       category);
    if (word == "day")
        return refused(PlayOutcome::RefusedBudget, category, day_spent_words(),
                       lock::day_limit_grant);
    if (word == "record")
        return refused(PlayOutcome::RefusedNoRecord, category, record_unavailable_words());
    if (word == "rate")
        return refused(PlayOutcome::RefusedClosed, category, too_fast_words());
    return refused(PlayOutcome::RefusedClosed, category, closed_category_words());
}

// The lock's time decides play_allowed as the last request found it.
void note_allowed(const PlayDecision& decision) {
    play_time_state().play_allowed = decision.outcome == PlayOutcome::RefusedWindow ||
                                             decision.outcome == PlayOutcome::RefusedWeekday
                                         ? 0
                                         : 1;
}

} // namespace

std::string guard_missing_words() {
    return "小朋友，现在还不能玩，请爸爸妈妈来看看吧！"_gbk;
}

std::string closed_category_words() {
    return "该栏目被家长关闭!"_gbk;
}

std::string budget_spent_words(int category) {
    return "小朋友，今天的"_gbk + category_caption(category) + "时间用完了，去玩别的吧！"_gbk;
}

std::string day_spent_words() {
    return "小朋友，今天玩的时间用完了，明天再来吧！"_gbk;
}

std::string record_unavailable_words() {
    return "小朋友，这个栏目现在不能玩，请爸爸妈妈来看看吧！"_gbk;
}

std::string too_fast_words() {
    return "小朋友，慢一点点，等一下再点吧！"_gbk;
}

std::string end_words(std::string_view why, int category) {
    const std::string_view word = why.substr(0, why.find(' '));
    if (word == "budget")
        return budget_spent_words(category);
    if (word == "day")
        return day_spent_words();
    if (word == "window" || word == "weekday")
        return refusal_message();
    return decision_of("NO " + std::string(why), category).words;
}

PlayDecision decide_play(int listed_category, std::string_view name) {
    const int claimed = claimed_category(listed_category, name);
    const std::optional<std::string> reply =
        ask_lock("PLAY " + std::to_string(claimed) + " " + lock::words_hex(name));
    PlayDecision decision = decision_of(reply, claimed);
    note_allowed(decision);
    // The lock ended the entry before on this connection when it opened the new one: the
    // players' reset that follows has nothing more to tell it.
    if (decision.outcome == PlayOutcome::Played)
        forget_meter();
    return decision;
}

PlayDecision decide_resume(int category, std::string_view name) {
    const std::optional<std::string> reply = ask_lock("RESUME");
    // The lock no longer knows the entry (a guard that started again): a new request.
    if (reply == "NO none")
        return decide_play(category, name);
    PlayDecision decision = decision_of(reply, category);
    note_allowed(decision);
    return decision;
}

} // namespace parental
