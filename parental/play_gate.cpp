#include "play_gate.h"

#include "guard_link.h"
#include "parents_page.h"
#include "play_budget.h"
#include "play_clock.h"
#include "play_meter.h"
#include "play_time_policy.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/category_lookup.h"
#include "shell/category_tables.h"
#include "shell/main_window.h"

#include <algorithm>
#include <cstdlib>

namespace parental {
namespace {

using namespace rt::literals;

bool category_open(int flag) {
    return shell::main_window().find<rt::CheckBox>("选择框"_gbk + std::to_string(flag)).checked();
}

bool any_category_closed() {
    for (int flag = 1; flag <= shell::parenting_flag; ++flag)
        if (!category_open(flag))
            return true;
    return false;
}

PlayDecision refused(PlayOutcome why, int category, std::string words,
                     std::optional<int> more_time_for = std::nullopt) {
    return {why, category, std::move(words), more_time_for};
}

// Which category an entry counts for, or that it may be a closed category's:
// - listed by the catalogs: the list it was played from while that category is open, else its
//   first open category; when every category listing it is closed, it does not play, however
//   it was reached (the recent list, a search, or a list shown before the parent closed it);
// - listed by none (its catalog deleted, or a renamed copy): while the parent restricts
//   categories, the category the record last counted it for; with no such row it plays for no
//   category only when every closed category's catalog is there to say it is not theirs.
PlayDecision counted_category(int listed, std::string_view name) {
    const bool restricted = categories_restricted();
    if (listed != 0 && !restricted)
        return {PlayOutcome::Played, listed, {}, {}};
    const std::vector<int> flags = shell::categories_listing(name);
    const auto open = std::find_if(flags.begin(), flags.end(), category_open);
    if (!flags.empty()) {
        if (open == flags.end())
            return refused(PlayOutcome::RefusedClosed, listed != 0 ? listed : flags.front(),
                           closed_category_words());
        const bool listed_counts = listed != 0 && category_open(listed) &&
                                   std::find(flags.begin(), flags.end(), listed) != flags.end();
        return {PlayOutcome::Played, listed_counts ? listed : *open, {}, {}};
    }
    if (!restricted)
        return {PlayOutcome::Played, listed, {}, {}};
    if (listed != 0 && !category_open(listed))
        return refused(PlayOutcome::RefusedClosed, listed, closed_category_words());
    const std::optional<int> last =
        listed != 0 ? std::optional<int>(listed) : last_category_counted(name);
    if (last) {
        if (*last >= 1 && *last <= shell::parenting_flag && !category_open(*last))
            return refused(PlayOutcome::RefusedClosed, *last, closed_category_words());
        return {PlayOutcome::Played, *last, {}, {}};
    }
    for (int flag = 1; flag <= shell::parenting_flag; ++flag)
        if (!category_open(flag) && !shell::catalog_readable(flag))
            return refused(PlayOutcome::RefusedClosed, 0, closed_category_words());
    return {PlayOutcome::Played, 0, {}, {}};
}

// The time window and weekday, then the record and the category's minutes.
PlayDecision gate(int category) {
    if (category >= 1 && category <= shell::parenting_flag && !category_open(category))
        return refused(PlayOutcome::RefusedClosed, category, closed_category_words());
    if (!evaluate_play_time_policy()) {
        const PlayTimeSettings settings = read_play_time_settings(shell::main_window());
        const int weekday = play_moment().when.weekday % 7;
        return refused(settings.allowed_weekdays.at(static_cast<size_t>(weekday))
                           ? PlayOutcome::RefusedWindow
                           : PlayOutcome::RefusedWeekday,
                       category, refusal_message());
    }
    if (counts_for_day_limit(category) && day_limit_minutes() > 0) {
        if (!play_record_available())
            return refused(PlayOutcome::RefusedNoRecord, category, record_unavailable_words());
        if (day_limit_used_up()) {
            PlayDecision decision =
                refused(PlayOutcome::RefusedBudget, category, day_spent_words());
            decision.more_time_for = day_limit_grant;
            return decision;
        }
    }
    if (budget_minutes(category) > 0) {
        // Minutes that cannot be written down cannot be counted: the budget holds by refusing.
        if (!play_record_available())
            return refused(PlayOutcome::RefusedNoRecord, category, record_unavailable_words());
        if (budget_used_up(category))
            return refused(PlayOutcome::RefusedBudget, category, budget_spent_words(category),
                           category);
    }
    return {PlayOutcome::Played, category, {}, {}};
}

// The guard's answer to a play request ("OK ..." or "NO <why>") as a decision.
PlayDecision guard_decision(const std::optional<std::string>& reply, int category) {
    if (!reply)
        return refused(PlayOutcome::RefusedNoGuard, category, guard_missing_words());
    if (reply->starts_with("OK"))
        return {PlayOutcome::Played, category, {}, {}};
    const int why = reply->starts_with("NO ") ? std::atoi(reply->c_str() + 3) : 0;
    switch (static_cast<PlayOutcome>(why)) {
    case PlayOutcome::RefusedWindow:
    case PlayOutcome::RefusedWeekday:
        return refused(static_cast<PlayOutcome>(why), category, refusal_message());
    case PlayOutcome::RefusedBudget:
        // "NO 4 day": the whole day's minutes, not the category's.
        if (reply->ends_with(" day"))
            return refused(PlayOutcome::RefusedBudget, category, day_spent_words(),
                           day_limit_grant);
        return refused(PlayOutcome::RefusedBudget, category, budget_spent_words(category),
                       category);
    case PlayOutcome::RefusedNoRecord:
        return refused(PlayOutcome::RefusedNoRecord, category, record_unavailable_words());
    default:
        return refused(PlayOutcome::RefusedClosed, category, closed_category_words());
    }
}

} // namespace

std::string guard_missing_words() {
    return "小朋友，现在还不能玩，请爸爸妈妈来看看吧！"_gbk;
}

bool categories_restricted() {
    return any_category_closed() || any_budget();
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

bool refusal_resets_players(PlayOutcome outcome) {
    return outcome == PlayOutcome::RefusedWindow || outcome == PlayOutcome::RefusedWeekday ||
           outcome == PlayOutcome::RefusedNoGuard;
}

PlayDecision decide_play(int listed_category, std::string_view name) {
    advance_meter(); // today's seconds up to this moment
    const PlayDecision counted = counted_category(listed_category, name);
    if (counted.outcome != PlayOutcome::Played)
        return counted;
    // With a guard installed it decides, by its own settings, record and clock; nothing in
    // the program's folder or the child's clock loosens what it says.
    if (guard_installed())
        return guard_decision(
            ask_guard("PLAY " + std::to_string(counted.category) + " " + guard_hex(name)),
            counted.category);
    return gate(counted.category);
}

PlayDecision decide_resume(int category) {
    advance_meter();
    if (guard_installed())
        return guard_decision(ask_guard("RESUME"), category);
    return gate(category);
}

} // namespace parental
