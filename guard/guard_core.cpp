/*
 * Answers one-line text commands about an account's play: whether an item may start, how long it
 * may go on, and what the parents may change or see. handle() demands the greeting first, then
 * passes the line on by its verb. Limits come from settings_, played and granted time from
 * record_, and playing_ holds at most one running entry per account. advance() moves elapsed time
 * from that entry into the record, so it has to run before a limit is judged on up-to-date
 * figures. Calendar days use the local clock, while elapsed time, waits and unlocked sessions use
 * the boot clock.
 */
#include "guard_core.h"

#include "parental/guard_words.h"
#include "parental/password.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace guard {
namespace {

constexpr std::int64_t seconds_per_day = 86400;
// The wait starts with the fifth wrong try itself, since unlock() compares with >= after counting
// it.
constexpr int free_wrong_tries = 5;
constexpr std::int64_t first_wait_ms = 30'000;
constexpr std::int64_t longest_wait_ms = 15 * 60'000;

// Accepts a number only if it fills the whole text: "12x", " 12", "+12", an empty text and a value
// too large for int all give nullopt. A minus sign passes, so callers check the range themselves.
std::optional<int> whole(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The first word and the rest of a line.
std::pair<std::string_view, std::string_view> split_word(std::string_view line) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return {line, {}};
    // Only one space is dropped. With two spaces the rest begins with a space, which whole() then
    // rejects.
    return {line.substr(0, space), line.substr(space + 1)};
}

// The seconds already include the zone's offset, so gmtime_r is the right call here: localtime_r
// would add the offset a second time.
rt::LocalDateTime date_time_of(std::int64_t local_seconds) {
    const std::time_t as_utc = static_cast<std::time_t>(local_seconds);
    std::tm parts{};
    gmtime_r(&as_utc, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

// A file that is absent or can't be opened gives an empty string, the same as an empty file. The
// constructor takes that as "nothing stored yet".
std::string read_whole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Replaces the file in one step, owned like its folder (an administrator's reset writes as
// root into the guard's folder).
bool replace_file(const std::string& path, std::string_view bytes) {
    // The temporary file lies in the same folder because rename() replaces a file in one step only
    // within one file system.
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure, and the bytes are flushed before the rename, so that the
    // final name does not come to point at contents still unwritten after a power cut.
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              fsync(fd) == 0;
    struct stat folder {};
    const std::string directory = path.substr(0, path.rfind('/'));
    // Only root can hand the file over, and it must happen before the rename: with mode 0600, a
    // settings file still owned by root would be unreadable to a guard running as the folder's
    // owner.
    if (ok && stat(directory.c_str(), &folder) == 0 && geteuid() == 0)
        ok = fchown(fd, folder.st_uid, folder.st_gid) == 0;
    close(fd);
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

// The first clock gives UTC plus the zone's current offset, so local midnights fall on multiples
// of 86400. The second counts milliseconds since boot, including time asleep, and does not move
// when someone sets the wall clock.
GuardClock system_clock() {
    return {[] {
                const std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                return static_cast<std::int64_t>(now) + local.tm_gmtoff;
            },
            [] {
                timespec now{};
                clock_gettime(CLOCK_BOOTTIME, &now);
                return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
            }};
}

GuardCore::GuardCore(std::string state_dir, GuardClock clock, std::string default_password)
    : state_dir_(std::move(state_dir)), clock_(std::move(clock)),
      default_password_(std::move(default_password)),
      record_(std::make_unique<GuardRecord>(state_dir_ + "/record.db")) {
    const std::string stored = read_whole(state_dir_ + "/settings");
    if (!stored.empty()) {
        // A damaged file keeps the defaults, which are no less strict than a fresh guard's;
        // the next save replaces it.
        if (auto parsed = parse_lock_settings(stored))
            settings_ = std::move(*parsed);
        // Set for a damaged file too, so import_settings() answers "NO already" even when the
        // defaults are in use.
        settings_stored_ = true;
    }
}

// Works on the file alone, without a GuardCore. The file is read only in the constructor, so the
// reset takes effect in a guard built afterwards. With the hash empty, unlock() compares against
// default_password_, and the flag turns its answer into "OK reset" until a new password is set.
bool GuardCore::reset_password(const std::string& state_dir) {
    const std::string path = state_dir + "/settings";
    std::optional<LockSettings> settings = parse_lock_settings(read_whole(path));
    if (!settings)
        settings = LockSettings{};
    settings->password_hash.clear();
    settings->password_was_reset = true;
    return replace_file(path, lock_settings_text(*settings));
}

bool GuardCore::save_settings() {
    settings_stored_ = replace_file(state_dir_ + "/settings", lock_settings_text(settings_));
    return settings_stored_;
}

// Rounds down to local midnight: 90000 has the remainder 3600 and gives 86400. The second modulo
// keeps the remainder positive for times before 1970, so -1 gives -86400 and not 0.
std::int64_t GuardCore::today_start() const {
    const std::int64_t now = clock_.local_seconds();
    return now - ((now % seconds_per_day) + seconds_per_day) % seconds_per_day;
}

// Nullopt means no limit, which is also what a budget of 0 minutes stands for. The result may be
// negative, and the grant code needs that overrun. With a budget of 30, a grant of 15 and 2000
// seconds played, 45 * 60 - 2000 leaves 700.
std::optional<std::int64_t> GuardCore::budget_left(std::uint32_t account, int category) {
    if (category < 1 || category > budgeted_count)
        return std::nullopt;
    const int budget = settings_.budget_minutes[static_cast<size_t>(category)];
    if (budget <= 0)
        return std::nullopt;
    const std::int64_t day = today_start();
    // The record holds the entry playing too, up to its last report.
    const std::int64_t played = record_->seconds_since(account, day)[static_cast<size_t>(category)];
    return (budget + record_->granted(account, day, category)) * 60LL - played;
}

// One limit over the whole day: it adds up the seconds of the other categories too, whichever one
// is asked about. Play in category_count neither uses up this limit nor is held by it. Like
// budget_left(), it can go below zero.
std::optional<std::int64_t> GuardCore::day_left(std::uint32_t account, int category) {
    if (settings_.day_limit_minutes <= 0 || category == category_count)
        return std::nullopt; // the parenting topics are the parents' own, as in the program
    std::int64_t played = 0;
    const std::vector<std::int64_t> seconds = record_->seconds_since(account, today_start());
    for (size_t counted = 0; counted < seconds.size(); ++counted)
        if (counted != static_cast<size_t>(category_count))
            played += seconds[counted];
    const int granted = record_->granted(account, today_start(), day_limit_grant);
    return (settings_.day_limit_minutes + granted) * 60LL - played;
}

// Seconds until the limit named by the grant runs out, negative once it is past. A limit that is
// not set gives 0, so nothing is added to a grant for it.
std::int64_t GuardCore::seconds_before_end(std::uint32_t account, int grant) {
    if (grant == day_limit_grant)
        return day_left(account, 1).value_or(0);
    if (grant != window_grant)
        return budget_left(account, grant).value_or(0);
    const parental::TimeWindow& times = play_time_today(account).times;
    const std::int64_t now = clock_.local_seconds() - today_start();
    return parental::seconds_of_day(times.end_hour, times.end_minute, times.end_second) - now;
}

parental::PlayTimeSettings GuardCore::play_time_today(std::uint32_t account) {
    // Minutes the parent granted past the window's end, today and for this account only.
    parental::PlayTimeSettings play_time = settings_.play_time;
    // The minutes are not carried into the hour: an end at 20:50 with 15 granted becomes minute 65
    // of hour 20. Code reading these times has to work from the sum and not expect a minute below
    // 60.
    play_time.times.end_minute += record_->granted(account, today_start(), window_grant);
    return play_time;
}

int GuardCore::counted_category(int claimed, std::string_view name) {
    // The catalogs sit in the child's folder: a name moved into another category's list keeps
    // the category the guard first saw it in.
    return record_->first_category(name).value_or(claimed);
}

// An empty string means play is allowed; otherwise the text starts with a number that play() also
// stores as the row's outcome. The checks run in a fixed order, so a closed category is reported
// before the window, and the window before used-up minutes.
std::string GuardCore::refusal(std::uint32_t account, int category) {
    if (category >= 1 && category <= category_count &&
        !settings_.open[static_cast<size_t>(category)])
        return "3";
    const rt::LocalDateTime now = date_time_of(clock_.local_seconds());
    const parental::PlayTimeSettings play_time = play_time_today(account);
    // The same failed check has two answers: "2" when the weekday itself is not allowed, "1" when
    // the day is fine but the hour is not.
    if (!parental::play_allowed_at(play_time, now))
        return play_time.allowed_weekdays.at(static_cast<size_t>(now.weekday)) ? "1" : "2";
    const auto day = day_left(account, category);
    const auto budget = budget_left(account, category);
    // This only matters where a limit applies; without one, play goes on even if the record fails.
    if ((day || budget) && !record_->ok())
        return "6"; // minutes that cannot be written down cannot be counted
    if (day && *day <= 0)
        return "4 day";
    if (budget && *budget <= 0)
        return "4";
    return {};
}

// The tightest of window, budget and day limit: 3600 seconds of window and 700 of budget give 700.
// An overrun is raised to 0, because -1 is kept for "no limit". Outside the window the result is 0
// whatever the other limits leave.
std::int64_t GuardCore::seconds_left(std::uint32_t account, int category) {
    const rt::LocalDateTime now = date_time_of(clock_.local_seconds());
    const parental::PlayTimeSettings play_time = play_time_today(account);
    std::optional<long long> left = parental::play_allowed_at(play_time, now)
                                        ? parental::seconds_until_end(play_time, now)
                                        : std::optional<long long>(0);
    for (const auto limit : {budget_left(account, category), day_left(account, category)})
        if (limit && (!left || *limit < *left))
            left = *limit;
    return left ? std::max<long long>(*left, 0) : -1;
}

void GuardCore::advance(Entry& entry, bool counting) {
    const std::int64_t now = clock_.boot_ms();
    // entry.paused still describes the stretch since the last report, so it must be read before it
    // is overwritten below. The new state only counts from now on.
    const std::int64_t gained =
        entry.paused ? 0 : std::max<std::int64_t>(now - entry.last_report_ms, 0);
    entry.last_report_ms = now;
    entry.paused = !counting;
    const std::int64_t today = today_start();
    if (today > entry.day_start && entry.row) {
        // Past midnight: the day before keeps what played before it, and a row of the new
        // day counts on from midnight, so that each day's budget sees its own minutes.
        const std::int64_t into_today_ms =
            std::min(gained, (clock_.local_seconds() - today) * 1000);
        record_->set_seconds(entry.row, (entry.counted_ms + gained - into_today_ms) / 1000);
        const RecordRow first = record_->row(entry.row);
        entry.row = record_->insert_play(first.account, today, entry.category, first.name, 0);
        entry.day_start = today;
        entry.counted_ms = into_today_ms;
    } else {
        // Milliseconds are summed here and cut to whole seconds only when written, so frequent
        // reports lose nothing: two stretches of 1500 ms make 3 seconds, not 2.
        entry.counted_ms += gained;
    }
    if (entry.row)
        record_->set_seconds(entry.row, entry.counted_ms / 1000);
}

// Only forgets the entry. Time since its last report is lost unless advance() ran first, as it
// does in play() and for STOP.
void GuardCore::end_entry(std::uint32_t account) {
    playing_.erase(account);
}

void GuardCore::sweep() {
    const std::int64_t now = clock_.boot_ms();
    for (auto entry = playing_.begin(); entry != playing_.end();) {
        // Reports stopped (the program ended or was stopped): the entry ends at its last one.
        if (now - entry->second.last_report_ms > report_gap_ms)
            entry = playing_.erase(entry);
        else
            ++entry;
    }
}

std::string GuardCore::play(std::uint32_t account, std::string_view arguments) {
    const auto [category_text, name_hex] = split_word(arguments);
    const auto category = whole(category_text);
    const auto name = parental::from_guard_hex(name_hex);
    if (!category || *category < 0 || *category > category_count || !name || name->empty())
        return "NO bad";
    // Brings the running entry's seconds into the record before refusal() reads it, so switching
    // items cannot hide the last stretch. Its paused state is passed back unchanged, because a
    // refused request leaves that entry running.
    if (const auto playing = playing_.find(account); playing != playing_.end())
        advance(playing->second, !playing->second.paused);
    // The category the program claims is closed, or the one the name counts for.
    std::string why = refusal(account, *category);
    const int counted = counted_category(*category, *name);
    // Both categories must allow it. A name claimed for 2 but first seen in 5 needs both open and
    // within their limits, and its time then counts for 5.
    if (why.empty() && counted != *category)
        why = refusal(account, counted);
    if (!why.empty()) {
        // Refusals are recorded too, with no entry to add seconds to them. atoi stops at the
        // space, so "4 day" is stored as 4, the same as "4"; an allowed play stores 0.
        record_->insert_play(account, clock_.local_seconds(), counted, *name,
                             std::atoi(why.c_str()));
        return "NO " + why;
    }
    end_entry(account);
    Entry entry;
    entry.row = record_->insert_play(account, clock_.local_seconds(), counted, *name, 0);
    entry.category = counted;
    entry.day_start = today_start();
    entry.last_report_ms = clock_.boot_ms();
    playing_[account] = entry;
    return "OK " + std::to_string(seconds_left(account, counted));
}

std::string GuardCore::resume(std::uint32_t account) {
    const auto playing = playing_.find(account);
    if (playing == playing_.end())
        return "NO none";
    if (const std::string why = refusal(account, playing->second.category); !why.empty())
        return "NO " + why;
    // The entry's old paused flag is still set during this call, so the pause itself adds nothing
    // and counting starts from here. A refused resume returns earlier and leaves the entry paused.
    advance(playing->second, true);
    return "OK " + std::to_string(seconds_left(account, playing->second.category));
}

std::string GuardCore::report(std::uint32_t account, std::string_view state) {
    if (state != "playing" && state != "paused")
        return "NO bad";
    const auto playing = playing_.find(account);
    if (playing == playing_.end())
        return "OK -1";
    // Must come before seconds_left(), which reads the played seconds back from the record.
    advance(playing->second, state == "playing");
    const std::int64_t left = seconds_left(account, playing->second.category);
    if (left == 0) {
        // The end: the window's, midnight's or the budget's; the program lets it finish or
        // stops it as the parent chose, and the count goes on while it plays.
        const std::string why = refusal(account, playing->second.category);
        // The reason can be empty when the window has just reached its last second but still
        // counts as open; budget and day limit would have given a reason of their own. The
        // window's code "1" is sent then.
        return "END " + (why.empty() ? std::string("1") : why);
    }
    return "OK " + std::to_string(left);
}

// The tries are counted in GuardCore, not in the session, so opening another session does not
// start the count afresh. During a wait even the right password is answered with WAIT, and the
// attempt is not counted.
std::string GuardCore::unlock(Session& session, std::string_view password_hex) {
    const std::int64_t now = clock_.boot_ms();
    if (wrong_tries_ >= free_wrong_tries && now < wait_until_ms_)
        return "WAIT " + std::to_string((wait_until_ms_ - now + 999) / 1000);
    const auto password = parental::from_guard_hex(password_hex);
    // Text that is not valid hex counts as a wrong try like any other.
    const bool right =
        password && (settings_.password_hash.empty()
                         ? *password == default_password_
                         : parental::password_matches(settings_.password_hash, *password));
    if (!right) {
        wrong_tries_ = std::min(wrong_tries_ + 1, 1000);
        // The fifth wrong try waits 30 seconds, the sixth 60, the seventh 120, and the tenth would
        // reach 960 but is held at 900. Capping the shift at 10 keeps the product far from
        // overflow however long the tries go on. The count survives a finished wait, so the next
        // wrong try waits longer.
        if (wrong_tries_ >= free_wrong_tries)
            wait_until_ms_ =
                now + std::min(first_wait_ms << std::min(wrong_tries_ - free_wrong_tries, 10),
                               longest_wait_ms);
        record_->note(0, clock_.local_seconds(), 2, wrong_tries_);
        return "NO wrong";
    }
    wrong_tries_ = 0;
    session.unlocked_until_ms = now + unlocked_session_ms;
    return settings_.password_was_reset ? "OK reset" : "OK";
}

std::string GuardCore::change(Session& session, std::uint32_t, std::string_view verb,
                              std::string_view arguments) {
    if (!unlocked(session))
        return "NO locked";
    const auto [first, rest] = split_word(arguments);
    if (verb == "SET") {
        const auto value = parental::from_guard_hex(rest);
        // Edited as a copy, so a value refused by either check leaves the settings in force
        // untouched.
        LockSettings changed = settings_;
        if (!value || !set_lock_setting(changed, first, *value))
            return "NO bad";
        // Start and end can arrive in separate SET commands, so the window is judged as a whole
        // after each change.
        if (parental::start_after_end(changed.play_time.times))
            return "NO bad";
        settings_ = changed;
    } else if (verb == "PASSWORD") {
        const auto password = parental::from_guard_hex(first);
        if (!password || password->empty())
            return "NO bad";
        const auto hashed = parental::hash_password(*password);
        if (!hashed)
            return "NO failed";
        settings_.password_hash = *hashed;
        settings_.password_was_reset = false;
    } else { // GRANT category minutes account
        // This branch takes whatever verb is neither SET nor PASSWORD, so a new verb routed here
        // by handle() needs its own branch. A grant goes to the record for today and leaves the
        // settings file alone, hence the return of its own.
        const auto category = whole(first);
        const auto [minutes_text, account_text] = split_word(rest);
        const auto minutes = whole(minutes_text);
        const auto account = whole(account_text);
        if (!category || *category < day_limit_grant || *category > budgeted_count || !minutes ||
            *minutes <= 0 || *minutes > 24 * 60 || !account || *account < 0)
            return "NO bad";
        const auto child = static_cast<std::uint32_t>(*account);
        // "15 more minutes" are 15 minutes from now: what is already over the end comes first.
        const std::int64_t over = std::max<std::int64_t>(-seconds_before_end(child, *category), 0);
        record_->grant(child, today_start(), *category,
                       *minutes + static_cast<int>((over + 59) / 60));
        return record_->ok() ? "OK" : "NO failed";
    }
    return save_settings() ? "OK" : "NO failed";
}

// Works only while no settings are stored: a successful save sets settings_stored_, and a second
// import is then refused.
std::string GuardCore::import_settings(std::string_view ini_hex) {
    if (settings_stored_)
        return "NO already";
    const auto ini = parental::from_guard_hex(ini_hex);
    if (!ini)
        return "NO bad";
    settings_ = settings_from_program_ini(*ini);
    return save_settings() ? "OK" : "NO failed";
}

// The time limit is fixed when the password is given and is not extended by use. An expired one is
// cleared here, on the next command that asks.
bool GuardCore::unlocked(Session& session) {
    if (session.unlocked_until_ms && clock_.boot_ms() < *session.unlocked_until_ms)
        return true;
    session.unlocked_until_ms.reset();
    return false;
}

std::string GuardCore::look(Session& session, std::string_view verb, std::string_view arguments) {
    // Every account's play is the parents' to see: only inside their session.
    if (!unlocked(session))
        return "NO locked";
    const auto [first, rest] = split_word(arguments);
    // "all" or an account's number; false for anything else.
    auto read_account = [](std::string_view text, AccountChoice& account) {
        if (text == "all") {
            account.reset();
            return true;
        }
        const auto number = whole(text);
        if (number && *number >= 0)
            account = static_cast<std::uint32_t>(*number);
        return number && *number >= 0;
    };
    AccountChoice account;
    if (verb == "ACCOUNTS") {
        std::string reply = "OK";
        for (std::uint32_t account : record_->accounts())
            reply += " " + std::to_string(account);
        return reply;
    }
    if (verb == "DAYS") {
        const auto days = whole(rest);
        // The day count is bounded because each day adds a group to the single reply line. Groups
        // are separated by spaces and categories by commas, as in "OK 0,60,0 120,0,0" for two days
        // of three categories.
        if (!read_account(first, account) || !days || *days < 1 || *days > 62)
            return "NO bad";
        std::string reply = "OK";
        for (const auto& day : record_->seconds_by_day(account, today_start(), *days)) {
            reply += ' ';
            for (size_t category = 0; category < day.size(); ++category)
                reply += (category ? "," : "") + std::to_string(day[category]);
        }
        return reply;
    }
    if (verb == "ROWS") {
        const auto [before_text, count_text] = split_word(rest);
        const auto before = whole(before_text);
        const auto count = whole(count_text);
        if (!read_account(first, account) || !before || *before < 0 || !count || *count < 1 ||
            *count > most_rows)
            return "NO bad";
        // A row a line, its name in hex: account, id, start, seconds, category, outcome, name.
        std::string rows;
        for (const RecordRow& row : record_->rows_before(account, *before, *count))
            rows += std::to_string(row.id) + " " + std::to_string(row.account) + " " +
                    std::to_string(row.start) + " " + std::to_string(row.seconds) + " " +
                    std::to_string(row.category) + " " + std::to_string(row.outcome) + " " +
                    parental::guard_hex(row.name) + "\n";
        // The rows contain spaces and line breaks, so the whole block is put in hex once more to
        // fit a one-line reply. The reader has to decode twice to get at a name.
        return "OK " + parental::guard_hex(rows);
    }
    if (verb == "NOTES") {
        const auto count = whole(first);
        if (!count || *count < 1 || *count > most_rows)
            return "NO bad";
        std::string reply = "OK";
        for (const auto& [at, kind, amount] : record_->latest_notes(*count))
            reply += " " + std::to_string(at) + "," + std::to_string(kind) + "," +
                     std::to_string(amount);
        return reply;
    }
    // LEFT account category: seconds the account may still play it today, -1 for no limit.
    const auto category = whole(rest);
    // "all" leaves account empty and is refused here, because limits are worked out per account.
    if (!read_account(first, account) || !account || !category || *category < 0 ||
        *category > category_count)
        return "NO bad";
    std::optional<std::int64_t> left;
    for (const auto limit : {budget_left(*account, *category), day_left(*account, *category)})
        if (limit && (!left || *limit < *left))
            left = *limit;
    // No limit is written as "none". A negative number is a real overrun and is passed on as it
    // is, unlike in seconds_left(). The window and closed categories play no part in this figure.
    return "OK " + (left ? std::to_string(*left) : std::string("none"));
}

// The account is given by the caller and not read from the line, so PLAY, RESUME, REPORT and STOP
// can only act on the caller's own entry.
std::string GuardCore::handle(std::uint32_t account, Session& session, std::string_view line) {
    const auto [verb, arguments] = split_word(line);
    if (!session.greeted) {
        // The version is compared as text, so "01" does not match 1. A failed greeting leaves the
        // session as it was, and the client may try again.
        if (verb != "LANMEI-GUARD" || arguments != std::to_string(protocol_version))
            return "NO version " + std::to_string(protocol_version);
        session.greeted = true;
        return "OK " + std::to_string(protocol_version);
    }
    if (verb == "PLAY")
        return play(account, arguments);
    if (verb == "RESUME")
        return resume(account);
    if (verb == "REPORT")
        return report(account, arguments);
    if (verb == "STOP") {
        // Counts the stretch since the last report before the entry is forgotten. STOP with
        // nothing playing is answered "OK" as well.
        if (const auto playing = playing_.find(account); playing != playing_.end())
            advance(playing->second, false);
        end_entry(account);
        return "OK";
    }
    if (verb == "SETTINGS") {
        LockSettings shown = settings_;
        shown.password_hash = shown.password_hash.empty() ? "" : "set"; // the hash never leaves
        return "OK " + parental::guard_hex(lock_settings_text(shown));
    }
    if (verb == "TODAY") {
        std::string figures;
        // Reads the record without advancing the running entry, so these figures reach only up to
        // its last report.
        for (std::int64_t seconds : record_->seconds_since(account, today_start()))
            figures += (figures.empty() ? "" : ",") + std::to_string(seconds);
        return "OK " + figures;
    }
    if (verb == "UNLOCK")
        return unlock(session, arguments);
    if (verb == "LOCK") {
        session.unlocked_until_ms.reset();
        return "OK";
    }
    if (verb == "SET" || verb == "PASSWORD" || verb == "GRANT")
        return change(session, account, verb, arguments);
    if (verb == "IMPORT")
        return import_settings(arguments);
    if (verb == "ACCOUNTS" || verb == "DAYS" || verb == "ROWS" || verb == "NOTES" || verb == "LEFT")
        return look(session, verb, arguments);
    return "NO unknown";
}

} // namespace guard
