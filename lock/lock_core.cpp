#include "lock_core.h"

#include "lock_words.h"
#include "password.h"
#include "runtime/ini_text.h"
#include "runtime/text.h"

#include <algorithm>
#include <cstdint>

namespace lock {
namespace {

constexpr std::int64_t mark_interval_ms = 5 * 60 * 1000;
// The program reports what plays every two seconds.
constexpr std::int64_t media_end_margin_ms = 2000;

// The first word and the rest of a line.
std::pair<std::string_view, std::string_view> split_word(std::string_view line) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return {line, {}};
    return {line.substr(0, space), line.substr(space + 1)};
}

using namespace rt::literals;

// What the program's settings file kept of today's seconds ("day start:17 figures").
std::string ini_tally_text(std::string_view ini) {
    return rt::ini_find_in(ini, "家长选项"_gbk, "今日秒数"_gbk).value_or("");
}

// The name of the row that carries what a child played today before the guard was there.
std::string imported_play_name() {
    return "（安装家长守护之前）"_gbk;
}

Answer say(std::string reply) {
    return {std::move(reply), std::nullopt};
}

Outcome outcome_of(std::string_view why) {
    const std::string_view word = split_word(why).first;
    if (word == "window")
        return Outcome::RefusedWindow;
    if (word == "weekday")
        return Outcome::RefusedWeekday;
    if (word == "budget" || word == "day")
        return Outcome::RefusedBudget;
    if (word == "record")
        return Outcome::RefusedNoRecord;
    return Outcome::RefusedClosed;
}

// "all" or an account's number.
bool read_account(std::string_view text, AccountChoice& account) {
    if (text == "all") {
        account.reset();
        return true;
    }
    const auto number = whole_number(text);
    if (!number || *number < 0 || *number > 0xffffffffLL)
        return false;
    account = static_cast<std::uint32_t>(*number);
    return true;
}

std::string figures_text(const std::vector<std::int64_t>& figures) {
    std::string text;
    for (size_t i = 0; i < figures.size(); ++i)
        text += (i ? "," : "") + std::to_string(figures[i]);
    return text;
}

} // namespace

void PasswordWork::run() {
    if (kind == Kind::Check) {
        result = password_matches(stored, entry) ? "1" : "0";
    } else {
        result = hash_password(entry).value_or("");
    }
}

const LockCore::Verb LockCore::verbs[] = {
    {"PLAY", Access::Anyone, &LockCore::play},
    {"RESUME", Access::Anyone, &LockCore::resume},
    {"REPORT", Access::Anyone, &LockCore::report},
    {"STOP", Access::Anyone, &LockCore::stop},
    {"TODAY", Access::Anyone, &LockCore::today},
    {"CLOCK", Access::Anyone, &LockCore::clock},
    {"RECORD", Access::Anyone, &LockCore::record_state},
    {"SETTINGS", Access::Anyone, &LockCore::settings},
    {"UNLOCK", Access::Anyone, &LockCore::unlock},
    {"LOCK", Access::Anyone, &LockCore::lock},
    {"SAVE", Access::Parent, &LockCore::save},
    {"PASSWORD", Access::Parent, &LockCore::new_password},
    {"GRANT", Access::Parent, &LockCore::grant},
    {"ACCOUNTS", Access::Parent, &LockCore::accounts},
    {"DAYS", Access::Parent, &LockCore::days},
    {"ROWS", Access::Parent, &LockCore::rows},
    {"NOTES", Access::Parent, &LockCore::notes},
    {"LEFT", Access::Parent, &LockCore::left},
    {"RESET-PASSWORD", Access::Administrator, &LockCore::reset_password},
    {"IMPORT", Access::Administrator, &LockCore::import_settings},
};

LockCore::LockCore(std::unique_ptr<LockStore> store, LockTime time, LockConfig config)
    : store_(std::move(store)), time_(std::move(time)), config_(std::move(config)) {
    // The latest time seen comes first: nothing asks the time before it is taken.
    if (const std::optional<std::string> mark = store_->load_mark())
        time_.take_mark(*mark);
    // A first start keeps a fresh install's settings, so that there is a file to load next time.
    if (store_->settings_kept()) {
        settings_ = store_->load_settings();
    } else {
        settings_ = LockSettings(config_.default_password_form);
        store_->save_settings(settings_);
    }
    pruned_day_ = today_start();
}

LockCore::~LockCore() {
    for (auto& [id, connection] : connections_)
        end_entry(connection);
}

ConnectionId LockCore::open_connection(std::uint32_t account) {
    const ConnectionId id = next_connection_++;
    connections_[id].id = id;
    connections_[id].account = account;
    return id;
}

void LockCore::close_connection(ConnectionId id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    end_entry(found->second);
    connections_.erase(found);
}

bool LockCore::playing(ConnectionId id) const {
    const auto found = connections_.find(id);
    return found != connections_.end() && found->second.entry.has_value();
}

Answer LockCore::handle(ConnectionId id, std::string_view line) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return say("NO closed");
    Connection& connection = found->second;
    const auto [word, arguments] = split_word(line);
    if (!connection.greeted)
        return greet(connection, line);
    const Verb* found_verb = nullptr;
    for (const Verb& verb : verbs)
        if (verb.word == word)
            found_verb = &verb;
    if (!found_verb)
        return say("NO unknown");
    if (found_verb->access == Access::Parent && !unlocked(connection))
        return say("NO locked");
    if (found_verb->access == Access::Administrator &&
        (connection.account != 0 || !config_.administrators_allowed))
        return say("NO refused");
    // One request's writes land together.
    LockRecord& record = store_->record();
    record.begin_batch();
    // Every answer speaks of now: what plays is counted up to it first.
    for (auto& [other_id, other] : connections_)
        if (other.entry)
            advance(other.account, *other.entry);
    note_clock_jump();
    Answer answer = (this->*found_verb->handler)(connection, arguments);
    record.end_batch();
    return answer;
}

std::string LockCore::ask(ConnectionId id, std::string_view line) {
    Answer answer = handle(id, line);
    if (!answer.work)
        return answer.reply;
    answer.work->run();
    return finish(id, *answer.work);
}

Answer LockCore::greet(Connection& connection, std::string_view line) {
    if (line != "LANMEI-GUARD " + std::to_string(protocol_version))
        return say("NO version " + std::to_string(protocol_version));
    connection.greeted = true;
    return say("OK " + std::to_string(protocol_version));
}

// ---- What plays

bool LockCore::take_new_entry(std::uint32_t account) {
    const std::int64_t now = time_.awake_ms();
    const auto [place, fresh] = rates_.try_emplace(account, Rate{entries_at_once, now});
    Rate& rate = place->second;
    rate.tokens = std::min<double>(entries_at_once,
                                   rate.tokens + static_cast<double>(now - rate.at_ms) / 1000.0);
    rate.at_ms = now;
    if (rate.tokens < 1)
        return false;
    rate.tokens -= 1;
    return true;
}

std::vector<std::int64_t> LockCore::counted_today(std::uint32_t account) {
    const std::int64_t day = today_start();
    std::vector<std::int64_t> seconds = store_->record().seconds_since(account, day);
    if (config_.tally_account == account) {
        const std::vector<std::int64_t>& tally = tally_for(account, day);
        for (size_t category = 0; category < seconds.size() && category < tally.size(); ++category)
            seconds[category] = std::max(seconds[category], tally[category] / 1000);
    }
    return seconds;
}

std::vector<std::int64_t>& LockCore::tally_for(std::uint32_t account, std::int64_t day) {
    std::vector<std::int64_t>& tally = tally_ms_[account];
    if (tally_day_ != day || tally.size() != static_cast<size_t>(category_slots)) {
        tally_day_ = day;
        tally = store_->kept_tally(day);
        for (std::int64_t& figure : tally)
            figure *= 1000;
    }
    return tally;
}

PlayTimeSettings LockCore::play_time_today(std::uint32_t account) {
    // Minutes a parent granted past the window's end, today and for this account only.
    PlayTimeSettings play_time = play_time_of(settings_);
    play_time.times.end_minute += store_->record().granted(account, today_start(), window_grant);
    return play_time;
}

std::optional<std::int64_t> LockCore::budget_left(std::uint32_t account, int category) {
    const int budget = settings_.budget_minutes(category);
    if (budget <= 0)
        return std::nullopt;
    const std::int64_t played = counted_today(account).at(static_cast<size_t>(category));
    return (budget + store_->record().granted(account, today_start(), category)) * 60LL - played;
}

std::optional<std::int64_t> LockCore::day_left(std::uint32_t account, int category) {
    const int limit = settings_.number(day_limit_minutes);
    // The parenting topics are the parents' own: they never count.
    if (limit <= 0 || category == parenting_category)
        return std::nullopt;
    std::int64_t played = 0;
    const std::vector<std::int64_t> seconds = counted_today(account);
    for (size_t counted = 0; counted < seconds.size(); ++counted)
        if (counted != static_cast<size_t>(parenting_category))
            played += seconds[counted];
    const int granted = store_->record().granted(account, today_start(), day_limit_grant);
    return (limit + granted) * 60LL - played;
}

std::string LockCore::refusal(std::uint32_t account, int category) {
    if (!settings_.open(category))
        return "closed";
    const std::int64_t local = time_.local_seconds();
    const DateTime now = date_time_at(local);
    const PlayTimeSettings play_time = play_time_today(account);
    if (!play_allowed_at(play_time, now)) {
        if (!play_time.allowed_weekdays.at(static_cast<size_t>(now.weekday)))
            return "weekday";
        return window_ended_today(play_time, now) ? "window more" : "window";
    }
    const auto day = day_left(account, category);
    const auto budget = budget_left(account, category);
    // Minutes that cannot be written down cannot be counted: the limits hold by refusing.
    if ((day || budget) && !store_->record().available())
        return "record";
    if (day && *day <= 0)
        return "day more";
    if (budget && *budget <= 0)
        return "budget " + std::to_string(category) + " more";
    return {};
}

std::optional<std::int64_t> LockCore::seconds_left(std::uint32_t account, int category) {
    const DateTime now = date_time_at(time_.local_seconds());
    const PlayTimeSettings play_time = play_time_today(account);
    std::optional<std::int64_t> left = play_allowed_at(play_time, now)
                                           ? seconds_until_end(play_time, now)
                                           : std::optional<long long>(0);
    for (const auto limit : {budget_left(account, category), day_left(account, category)})
        if (limit && (!left || *limit < *left))
            left = *limit;
    if (left)
        left = std::max<std::int64_t>(*left, 0);
    return left;
}

int LockCore::counted_category(std::uint32_t account, int claimed, std::string_view name) {
    // The catalogs sit in the child's folder: a name this account played before counts for
    // the category it was first counted for, wherever its list now puts it. Another
    // account's record decides nothing here.
    return store_->record().first_category(account, name).value_or(claimed);
}

void LockCore::advance(std::uint32_t account, Entry& entry) {
    const std::int64_t now = time_.awake_ms();
    const std::int64_t gained =
        entry.paused ? 0 : std::max<std::int64_t>(now - entry.counted_to_ms, 0);
    entry.counted_to_ms = now;
    const std::int64_t local = time_.local_seconds();
    const std::int64_t today = day_start_of(local);
    LockRecord& record = store_->record();
    auto tally = [&](std::int64_t day, std::int64_t played_ms) {
        if (config_.tally_account == account && played_ms != 0)
            tally_for(account, day).at(static_cast<size_t>(entry.category)) += played_ms;
    };
    if (today > entry.day_start) {
        // Past midnight: the day before keeps what played before it, and a row of the new
        // day counts on from midnight, so that each day's budget sees its own minutes.
        const std::int64_t into_today_ms = std::min(gained, (local - today) * 1000);
        entry.counted_ms += gained - into_today_ms;
        if (entry.row)
            record.set_seconds(entry.row, entry.counted_ms / 1000);
        entry.row = record.insert_play(account, today, entry.category, entry.name, Outcome::Played);
        entry.day_start = today;
        entry.counted_ms = into_today_ms;
        tally(today, into_today_ms);
    } else {
        entry.counted_ms += gained;
        tally(entry.day_start, gained);
    }
    if (entry.row)
        record.set_seconds(entry.row, entry.counted_ms / 1000);
}

void LockCore::end_entry(Connection& connection) {
    if (!connection.entry)
        return;
    advance(connection.account, *connection.entry);
    connection.entry.reset();
}

std::string LockCore::end_state(std::uint32_t account, Entry& entry) {
    const std::int64_t now_ms = time_.awake_ms();
    const DateTime now = date_time_at(time_.local_seconds());
    const PlayTimeSettings play_time = play_time_today(account);
    // Seconds until the earliest end; no_end while none is in sight.
    constexpr std::int64_t no_end = INT64_MAX;
    std::int64_t left = 0;
    if (play_allowed_at(play_time, now))
        left = seconds_until_end(play_time, now).value_or(no_end);
    std::string why;
    if (left <= 0)
        why =
            play_time.allowed_weekdays.at(static_cast<size_t>(now.weekday)) ? "window" : "weekday";
    // Paused media counts nothing: only the window's end reaches it.
    if (!entry.paused) {
        for (const auto& [limit, limit_why] : {std::pair{day_left(account, entry.category), "day"},
                                               {budget_left(account, entry.category), "budget"}}) {
            if (limit && *limit < left) {
                left = *limit;
                if (left <= 0 && why.empty())
                    why = limit_why;
            }
        }
    }
    if (left > 0) {
        entry.stop_due_ms.reset(); // more time, or a later end
        const int warning = settings_.number(warning_minutes);
        if (left != no_end && warning > 0 && left <= warning * 60LL)
            return "WARN " + std::to_string(left);
        return "OK " + std::to_string(left == no_end ? -1 : left);
    }
    if (!entry.stop_due_ms) {
        // The end has just come. With "stop after N minutes" play stops then; with "let it
        // finish" media with a length plays out what it had left (no longer), and what has no
        // end (a game, a page, a text) stops after the same minutes, one at least.
        const std::int64_t grace_ms = settings_.number(grace_minutes) * 60'000LL;
        std::int64_t due_in_ms = grace_ms;
        if (!settings_.flag(stop_at_end)) {
            // A report's time more, so that media at its own end ends itself unstopped.
            if (entry.media_left_ms)
                due_in_ms = std::max<std::int64_t>(
                                *entry.media_left_ms - (now_ms - entry.media_left_at_ms), 0) +
                            media_end_margin_ms;
            else
                due_in_ms = std::max<std::int64_t>(grace_ms, 60'000);
        }
        entry.stop_due_ms = now_ms + due_in_ms;
        entry.end_why = why;
    }
    if (now_ms >= *entry.stop_due_ms)
        return "STOP " + entry.end_why;
    return "END " + entry.end_why + " " +
           std::to_string((*entry.stop_due_ms - now_ms + 999) / 1000);
}

Answer LockCore::play(Connection& connection, std::string_view arguments) {
    const auto [category_text, name_hex] = split_word(arguments);
    const auto category = whole_number(category_text);
    const auto name = from_words_hex(name_hex);
    if (!category || *category < 0 || *category > category_count || !name || name->empty() ||
        name->size() > longest_name)
        return say("NO bad");
    const std::uint32_t account = connection.account;
    // Every request makes a row: past their rate they are refused and only counted.
    if (!take_new_entry(account)) {
        store_->record().count_in_note(account, today_start(), time_.local_seconds(),
                                       NoteKind::TooFast);
        return say("NO rate");
    }
    if (connection.entry)
        advance(account, *connection.entry);
    // The category the program claims is closed, or the one the name counts for.
    std::string why = refusal(account, static_cast<int>(*category));
    const int counted = counted_category(account, static_cast<int>(*category), *name);
    if (why.empty() && counted != *category)
        why = refusal(account, counted);
    LockRecord& record = store_->record();
    const std::int64_t start = time_.local_seconds();
    if (!why.empty()) {
        record.insert_play(account, start, counted, *name, outcome_of(why));
        return say("NO " + why);
    }
    const std::int64_t row = record.insert_play(account, start, counted, *name, Outcome::Played);
    if (!row && (budget_left(account, counted) || day_left(account, counted)))
        return say("NO record");
    end_entry(connection);
    Entry entry;
    entry.row = row;
    entry.category = counted;
    entry.name = *name;
    entry.day_start = day_start_of(start);
    entry.started_ms = entry.counted_to_ms = time_.awake_ms();
    connection.entry = std::move(entry);
    return say("OK " + std::to_string(seconds_left(account, counted).value_or(-1)) + " " +
               std::to_string(counted));
}

Answer LockCore::resume(Connection& connection, std::string_view) {
    if (!connection.entry)
        return say("NO none");
    Entry& entry = *connection.entry;
    advance(connection.account, entry);
    if (const std::string why = refusal(connection.account, entry.category); !why.empty())
        return say("NO " + why);
    entry.paused = false;
    return say("OK " +
               std::to_string(seconds_left(connection.account, entry.category).value_or(-1)));
}

Answer LockCore::report(Connection& connection, std::string_view arguments) {
    const auto [state, media_left] = split_word(arguments);
    const auto seconds = whole_number(media_left);
    if ((state != "playing" && state != "paused") ||
        (!media_left.empty() && (!seconds || *seconds < 0)))
        return say("NO bad");
    if (!connection.entry)
        return say("NO none");
    Entry& entry = *connection.entry;
    advance(connection.account, entry);
    entry.paused = state == "paused";
    if (seconds) {
        entry.media_left_ms = *seconds * 1000;
        entry.media_left_at_ms = time_.awake_ms();
    }
    return say(end_state(connection.account, entry));
}

Answer LockCore::stop(Connection& connection, std::string_view arguments) {
    if (!arguments.empty() && arguments != "failed")
        return say("NO bad");
    if (!connection.entry)
        return say("OK");
    Entry& entry = *connection.entry;
    advance(connection.account, entry);
    // An entry that could not play is kept as such and counts nothing, if it said so soon.
    if (arguments == "failed" && entry.row &&
        time_.awake_ms() - entry.started_ms <= could_not_play_within_ms) {
        store_->record().set_outcome(entry.row, Outcome::CouldNotPlay);
        if (config_.tally_account == connection.account)
            tally_for(connection.account, entry.day_start)
                .at(static_cast<size_t>(entry.category)) -= entry.counted_ms;
    }
    connection.entry.reset();
    return say("OK");
}

Answer LockCore::today(Connection& connection, std::string_view) {
    return say("OK " + std::to_string(today_start()) + " " +
               figures_text(counted_today(connection.account)));
}

Answer LockCore::clock(Connection&, std::string_view) {
    return say("OK " + std::to_string(time_.local_seconds()) + " " +
               (time_.service_decides() ? "service" : "computer"));
}

Answer LockCore::record_state(Connection& connection, std::string_view) {
    LockRecord& record = store_->record();
    if (!record.available())
        return say("OK unavailable");
    // Seconds the store kept for today that the record no longer holds: it was changed
    // behind the lock's back (the larger figure counts all the same). The record is written
    // at every count, the tally every few minutes: a tally ahead by more than a minute is no
    // lag but a loss.
    if (config_.tally_account == connection.account) {
        const std::vector<std::int64_t> recorded =
            record.seconds_since(connection.account, today_start());
        const std::vector<std::int64_t>& tally = tally_for(connection.account, today_start());
        for (size_t category = 0; category < recorded.size() && category < tally.size(); ++category)
            if (tally[category] / 1000 > recorded[category] + 60)
                return say("OK changed");
    }
    return say("OK kept");
}

// ---- The parent's settings

bool LockCore::default_password_holds() {
    const std::string& stored = settings_.value(password);
    if (stored.empty())
        return false; // no settings file: an empty entry opens, the default does not
    if (stored == config_.default_password_form || stored == config_.default_password)
        return true;
    if (!is_hashed_password(stored))
        return false;
    if (!default_checked_ || default_checked_->first != stored)
        default_checked_ = {stored, password_matches(stored, config_.default_password)};
    return default_checked_->second;
}

Answer LockCore::settings(Connection&, std::string_view) {
    return say("OK " +
               words_hex(settings_lines(settings_, PasswordLine::Shown, default_password_holds())));
}

bool LockCore::unlocked(Connection& connection) {
    if (connection.unlocked_until_ms && time_.boot_ms() < *connection.unlocked_until_ms)
        return true;
    connection.unlocked_until_ms.reset();
    return false;
}

Answer LockCore::unlock(Connection& connection, std::string_view arguments) {
    const auto entry = from_words_hex(arguments);
    if (!entry)
        return say("NO bad");
    // One check at a time: a child's many connections cannot try many passwords at once.
    if (passwords_in_work_ > 0)
        return say("NO busy");
    if (const auto wait = wait_left(store_->load_tries(), time_.local_seconds()))
        return say("WAIT " + std::to_string(*wait));
    // The settings file is read afresh: the panel shows what it holds.
    if (store_->settings_change_behind())
        settings_ = store_->load_settings();
    PasswordWork work;
    work.kind = PasswordWork::Kind::Check;
    work.stored = settings_.value(password);
    work.entry = *entry;
    if (!is_hashed_password(work.stored)) {
        work.run(); // a password of the first versions, kept as it is
        return say(finish_work(connection, work));
    }
    ++passwords_in_work_;
    return {{}, std::move(work)};
}

Answer LockCore::lock(Connection& connection, std::string_view) {
    connection.unlocked_until_ms.reset();
    return say("OK");
}

std::string LockCore::finish(ConnectionId id, const PasswordWork& work) {
    passwords_in_work_ = std::max(passwords_in_work_ - 1, 0);
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return {};
    return finish_work(found->second, work);
}

std::string LockCore::finish_work(Connection& connection, const PasswordWork& work) {
    const std::int64_t now = time_.local_seconds();
    if (work.kind == PasswordWork::Kind::Hash) {
        if (work.result.empty())
            return "NO failed";
        LockSettings changed = settings_;
        changed.set(password, work.result);
        if (!store_->save_settings(changed))
            return "NO failed";
        settings_ = std::move(changed);
        store_->set_password_was_reset(false);
        return "OK";
    }
    WrongTries tries = store_->load_tries();
    if (work.result != "1") {
        tries = after_wrong_try(tries, now);
        store_->save_tries(tries);
        store_->record().note(connection.account, now, NoteKind::WrongPassword, tries.in_a_row);
        return "NO wrong";
    }
    if (tries.in_a_row != 0)
        store_->save_tries({});
    connection.unlocked_until_ms = time_.boot_ms() + unlocked_session_ms;
    return store_->password_was_reset() ? "OK reset" : "OK";
}

Answer LockCore::save(Connection&, std::string_view arguments) {
    const auto lines = from_words_hex(arguments);
    if (!lines)
        return say("NO bad");
    LockSettings changed = settings_;
    if (const auto refused = apply_settings_lines(changed, *lines, false))
        return say("NO bad " + *refused);
    // The default password is printed on the prompt for anyone to read: what restricts play
    // holds only behind a password of the parent's own.
    if (restricts_play(changed) && default_password_holds())
        return say("NO default");
    if (start_after_end(changed.window()))
        return say("NO order");
    if (!store_->save_settings(changed))
        return say("NO failed");
    settings_ = std::move(changed);
    return say("OK");
}

Answer LockCore::new_password(Connection& connection, std::string_view arguments) {
    const auto entry = from_words_hex(arguments);
    if (!entry || entry->empty())
        return say("NO bad");
    PasswordWork work;
    work.kind = PasswordWork::Kind::Hash;
    work.entry = *entry;
    // The build's default has its stored form already: no hash to wait for.
    if (*entry == config_.default_password) {
        work.result = config_.default_password_form;
        return say(finish_work(connection, work));
    }
    if (passwords_in_work_ > 0)
        return say("NO busy");
    ++passwords_in_work_;
    return {{}, std::move(work)};
}

std::int64_t LockCore::seconds_over(std::uint32_t account, int slot) {
    std::optional<std::int64_t> left;
    if (slot == window_grant) {
        const TimeWindow& times = play_time_today(account).times;
        const DateTime now = date_time_at(time_.local_seconds());
        left = seconds_of_day(times.end_hour, times.end_minute, times.end_second) + 1 -
               seconds_of_day(now.hour, now.minute, now.second);
    } else if (slot == day_limit_grant) {
        left = day_left(account, 1);
    } else {
        left = budget_left(account, slot);
    }
    return left && *left < 0 ? -*left : 0;
}

Answer LockCore::grant(Connection&, std::string_view arguments) {
    // GRANT slot minutes account
    const auto [slot_text, rest] = split_word(arguments);
    const auto [minutes_text, account_text] = split_word(rest);
    const auto slot = whole_number(slot_text);
    const auto minutes = whole_number(minutes_text);
    AccountChoice account;
    if (!slot || *slot < day_limit_grant || *slot > budgeted_count || !minutes || *minutes <= 0 ||
        *minutes > 24 * 60 || !read_account(account_text, account) || !account)
        return say("NO bad");
    // "15 more minutes" are 15 minutes from now: what is already over the end comes first.
    const int slot_number = static_cast<int>(*slot);
    const std::int64_t over = seconds_over(*account, slot_number);
    if (!store_->record().grant(*account, today_start(), slot_number,
                                static_cast<int>(*minutes + (over + 59) / 60)))
        return say("NO failed");
    return say("OK");
}

// ---- The parents' page

Answer LockCore::accounts(Connection&, std::string_view) {
    std::string reply = "OK";
    for (std::uint32_t account : store_->record().accounts())
        reply += " " + std::to_string(account);
    return say(reply);
}

Answer LockCore::days(Connection&, std::string_view arguments) {
    const auto [account_text, days_text] = split_word(arguments);
    AccountChoice account;
    const auto days = whole_number(days_text);
    if (!read_account(account_text, account) || !days || *days < 1 || *days > 62)
        return say("NO bad");
    std::string reply = "OK";
    auto by_day = store_->record().seconds_by_day(account, today_start(), static_cast<int>(*days));
    // Today as the limits count it: the tally too, where it is ahead of the record.
    if (account && !by_day.empty())
        by_day.back() = counted_today(*account);
    for (const auto& day : by_day)
        reply += " " + figures_text(day);
    return say(reply);
}

Answer LockCore::rows(Connection&, std::string_view arguments) {
    const auto [account_text, rest] = split_word(arguments);
    const auto [before_text, count_text] = split_word(rest);
    AccountChoice account;
    const auto before = whole_number(before_text);
    const auto count = whole_number(count_text);
    if (!read_account(account_text, account) || !before || *before < 0 || !count || *count < 1 ||
        *count > most_rows)
        return say("NO bad");
    // A row a line, its name in hex: id, account, start, seconds, category, outcome, name.
    std::string lines;
    for (const RecordRow& row :
         store_->record().rows_before(account, *before, static_cast<int>(*count)))
        lines += std::to_string(row.id) + " " + std::to_string(row.account) + " " +
                 std::to_string(row.start) + " " + std::to_string(row.seconds) + " " +
                 std::to_string(row.category) + " " +
                 std::to_string(static_cast<int>(row.outcome)) + " " + words_hex(row.name) + "\n";
    return say("OK " + words_hex(lines));
}

Answer LockCore::notes(Connection&, std::string_view arguments) {
    const auto count = whole_number(arguments);
    if (!count || *count < 1 || *count > most_rows)
        return say("NO bad");
    std::string reply = "OK";
    for (const RecordNote& note :
         store_->record().latest_notes(std::nullopt, static_cast<int>(*count)))
        reply += " " + std::to_string(note.at) + "," + std::to_string(static_cast<int>(note.kind)) +
                 "," + std::to_string(note.amount) + "," + std::to_string(note.account);
    return say(reply);
}

Answer LockCore::left(Connection&, std::string_view arguments) {
    // LEFT account category: seconds the account may still play it today, by its budget and
    // the whole day's limit.
    const auto [account_text, category_text] = split_word(arguments);
    AccountChoice account;
    const auto category = whole_number(category_text);
    if (!read_account(account_text, account) || !account || !category || *category < 0 ||
        *category > category_count)
        return say("NO bad");
    std::optional<std::int64_t> left;
    const int asked = static_cast<int>(*category);
    for (const auto limit : {budget_left(*account, asked), day_left(*account, asked)})
        if (limit && (!left || *limit < *left))
            left = *limit;
    return say("OK " + (left ? std::to_string(*left) : std::string("none")));
}

// ---- An administrator's

Answer LockCore::reset_password(Connection&, std::string_view) {
    LockSettings changed = settings_;
    changed.set(password, config_.default_password_form);
    if (!store_->save_settings(changed) || !store_->set_password_was_reset(true) ||
        !store_->save_tries({}))
        return say("NO failed");
    settings_ = std::move(changed);
    return say("OK");
}

Answer LockCore::import_settings(Connection&, std::string_view arguments) {
    // IMPORT account ini-hex: the family's settings file, handed over by an administrator with
    // the seconds it counted today for that account.
    const auto [account_text, ini_hex] = split_word(arguments);
    AccountChoice account;
    const auto ini = from_words_hex(ini_hex);
    if (!read_account(account_text, account) || !account || !ini)
        return say("NO bad");
    LockSettings imported = settings_from_ini(*ini, config_.default_password_form);
    // A password of the first versions, kept as it was typed, is no stored form for the
    // guard: the default holds until the parent sets one.
    if (!is_hashed_password(imported.value(password)))
        imported.set(password, config_.default_password_form);
    if (!store_->save_settings(imported))
        return say("NO failed");
    settings_ = std::move(imported);
    // Today's seconds, as the program kept them beside its settings, count here too.
    const std::string tally = ini_tally_text(*ini);
    const size_t colon = tally.find(':');
    const auto day =
        colon == std::string::npos ? std::nullopt : whole_number(tally.substr(0, colon));
    if (day && *day == today_start()) {
        std::string_view figures = std::string_view(tally).substr(colon + 1);
        for (int category = 0; category < category_slots && !figures.empty(); ++category) {
            const size_t comma = figures.find(',');
            const auto seconds = whole_number(figures.substr(0, comma));
            figures.remove_prefix(comma == std::string_view::npos ? figures.size() : comma + 1);
            if (!seconds || *seconds <= 0 || *seconds > seconds_per_day)
                continue;
            const std::int64_t row = store_->record().insert_play(
                *account, *day, category, imported_play_name(), Outcome::Played);
            if (!row || !store_->record().set_seconds(row, *seconds))
                return say("NO failed");
        }
    }
    return say("OK");
}

// ---- The second's work

void LockCore::note_clock_jump() {
    if (const std::optional<ClockJump> jump = time_.take_jump())
        store_->record().note(config_.tally_account.value_or(0), jump->at_local,
                              NoteKind::ClockJump, jump->off_by);
}

void LockCore::tick() {
    note_clock_jump();
    LockRecord& record = store_->record();
    record.begin_batch();
    for (auto& [id, connection] : connections_)
        if (connection.entry)
            advance(connection.account, *connection.entry);
    record.end_batch();
    const std::int64_t today = today_start();
    if (today != pruned_day_) {
        pruned_day_ = today;
        record.prune_before(time_.local_seconds() - record_kept_days * seconds_per_day);
    }
    // Kept at a new day and every few minutes, not only at the end: a child who ends the
    // program by force and moves the clock back finds it kept all the same.
    const std::int64_t now_ms = time_.boot_ms();
    if (!mark_written_ms_ || now_ms - *mark_written_ms_ >= mark_interval_ms ||
        today != mark_written_day_)
        keep_time();
}

void LockCore::keep_time() {
    for (auto& [id, connection] : connections_)
        if (connection.entry)
            advance(connection.account, *connection.entry);
    const std::int64_t today = today_start();
    mark_written_ms_ = time_.boot_ms();
    mark_written_day_ = today;
    std::vector<std::int64_t> figures(category_slots, 0);
    if (config_.tally_account) {
        const std::vector<std::int64_t>& tally = tally_for(*config_.tally_account, today);
        for (size_t category = 0; category < figures.size(); ++category)
            figures[category] = tally.at(category) / 1000;
    }
    store_->save_time(time_.mark(), std::to_string(today) + ":" + figures_text(figures));
}

} // namespace lock
