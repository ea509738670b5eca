// The lock's core: it decides every play request, counts what plays and says when it must
// end, keeps the settings behind the parent's password and answers the parents' page. It
// speaks one protocol (docs/lock-protocol.md), a request line and a reply line, on
// connections opened for an account: the guard opens one for each client of its socket,
// telling accounts apart by the socket's credentials; the program, where no guard is
// installed, opens one in its own process.
//
// Each connection plays at most one entry at a time. An entry ends by its connection's STOP,
// by the connection closing, or by its own next PLAY; silence never ends it, and silent time
// counts as play, on a clock that stands still while the computer sleeps.
#pragma once

#include "lock_store.h"
#include "lock_time.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lock {

inline constexpr int protocol_version = 2;
inline constexpr std::int64_t unlocked_session_ms = 10 * 60 * 1000;
// What a grant is for beside a category (1-15): today's window end and the whole day's limit.
inline constexpr int window_grant = 0;
inline constexpr int day_limit_grant = -1;
// Rows (and notes) one reply carries at most: a page of the parents' list or export.
inline constexpr int most_rows = 100;
inline constexpr size_t longest_name = 255;
// New entries an account may start: this many at once, then one a second.
inline constexpr int entries_at_once = 10;
// An entry said to have failed this soon after it started counts no time; later, its time
// was play.
inline constexpr std::int64_t could_not_play_within_ms = 30'000;

struct LockConfig {
    std::string default_password;      // the build's, GBK
    std::string default_password_form; // its stored form, made when the program was built
    // Whether the account 0 (an administrator) may import settings and reset the password.
    bool administrators_allowed = true;
    // The account whose seconds of today the store keeps beside the settings (the program's
    // own home, whose record is in the child's reach); none in the guard.
    std::optional<std::uint32_t> tally_account;
};

// A password to hash or check away from the caller's loop: the argon2id hash takes tens of
// milliseconds that no other client should wait for.
struct PasswordWork {
    enum class Kind { Check, Hash };
    Kind kind = Kind::Check;
    std::string stored; // Check: the stored form to check against
    std::string entry;  // the password typed
    std::string result; // after run(): Check "1" or "0"; Hash the new stored form, "" failed
    void run();
};

struct Answer {
    std::string reply;                // the reply line, unless work is pending
    std::optional<PasswordWork> work; // run it, then hand it to finish()
};

using ConnectionId = std::uint64_t;

class LockCore {
  public:
    LockCore(std::unique_ptr<LockStore> store, LockTime time, LockConfig config);
    ~LockCore();
    LockCore(const LockCore&) = delete;
    LockCore& operator=(const LockCore&) = delete;

    ConnectionId open_connection(std::uint32_t account);
    // Its entry ends here.
    void close_connection(ConnectionId connection);
    // Whether an entry of the connection plays (its silence then counts as play).
    bool playing(ConnectionId connection) const;

    // One request line (without its line break).
    Answer handle(ConnectionId connection, std::string_view line);
    // The reply to a request whose password work has run.
    std::string finish(ConnectionId connection, const PasswordWork& work);
    // handle() with its work run at once: the program's own home, and tests.
    std::string ask(ConnectionId connection, std::string_view line);

    // About once a second: counts what plays, keeps the latest time seen, drops a year-old
    // record at a new day.
    void tick();
    // Keeps the latest time seen and today's seconds now (the program's end).
    void keep_time();

    LockTime& time() { return time_; }

  private:
    struct Entry {
        std::int64_t row = 0;
        int category = 0;
        std::string name;
        std::int64_t day_start = 0;
        std::int64_t counted_ms = 0;
        std::int64_t started_ms = 0; // awake clock
        std::int64_t counted_to_ms = 0;
        bool paused = false;
        // What the media has left to play, as last reported, and when (awake clock).
        std::optional<std::int64_t> media_left_ms;
        std::int64_t media_left_at_ms = 0;
        // The end: when it came and when play must stop (awake clock), and why.
        std::optional<std::int64_t> stop_due_ms;
        std::string end_why;
    };
    struct Connection {
        ConnectionId id = 0;
        std::uint32_t account = 0;
        bool greeted = false;
        std::optional<std::int64_t> unlocked_until_ms; // boot clock
        std::optional<Entry> entry;
    };
    struct Rate {
        double tokens = entries_at_once;
        std::int64_t at_ms = 0;
    };
    enum class Access { Anyone, Parent, Administrator };
    using Handler = Answer (LockCore::*)(Connection&, std::string_view);
    struct Verb {
        std::string_view word;
        Access access;
        Handler handler;
    };
    static const Verb verbs[];

    // The verbs, by the table.
    Answer greet(Connection&, std::string_view arguments);
    Answer play(Connection&, std::string_view arguments);
    Answer resume(Connection&, std::string_view arguments);
    Answer report(Connection&, std::string_view arguments);
    Answer stop(Connection&, std::string_view arguments);
    Answer today(Connection&, std::string_view arguments);
    Answer clock(Connection&, std::string_view arguments);
    Answer record_state(Connection&, std::string_view arguments);
    Answer settings(Connection&, std::string_view arguments);
    Answer unlock(Connection&, std::string_view arguments);
    Answer lock(Connection&, std::string_view arguments);
    Answer save(Connection&, std::string_view arguments);
    Answer new_password(Connection&, std::string_view arguments);
    Answer grant(Connection&, std::string_view arguments);
    Answer accounts(Connection&, std::string_view arguments);
    Answer days(Connection&, std::string_view arguments);
    Answer rows(Connection&, std::string_view arguments);
    Answer notes(Connection&, std::string_view arguments);
    Answer left(Connection&, std::string_view arguments);
    Answer reset_password(Connection&, std::string_view arguments);
    Answer import_settings(Connection&, std::string_view arguments);

    // "" when the account may play the category now, else why not ("window", "budget" ...),
    // followed by " more" where more minutes from a parent would open it.
    std::string refusal(std::uint32_t account, int category);
    // Seconds until play of the category must end for the account; none for no end in sight.
    std::optional<std::int64_t> seconds_left(std::uint32_t account, int category);
    std::optional<std::int64_t> budget_left(std::uint32_t account, int category);
    std::optional<std::int64_t> day_left(std::uint32_t account, int category);
    // Seconds the grant's end is past now (0 when it is not past).
    std::int64_t seconds_over(std::uint32_t account, int slot);
    PlayTimeSettings play_time_today(std::uint32_t account);
    // Today's seconds per category: the record's, or the store's tally where that is more.
    std::vector<std::int64_t> counted_today(std::uint32_t account);
    int counted_category(std::uint32_t account, int claimed, std::string_view name);
    // The tally account's milliseconds of the day per category, taken from the store at the
    // day's first look (a restart within the day keeps what was counted before it).
    std::vector<std::int64_t>& tally_for(std::uint32_t account, std::int64_t day);
    // Counts the entry on to now; splits it at midnight.
    void advance(std::uint32_t account, Entry& entry);
    // The end of what plays: the warning, the end and the stop, as the parent chose.
    std::string end_state(std::uint32_t account, Entry& entry);
    void end_entry(Connection& connection);
    bool take_new_entry(std::uint32_t account);
    bool unlocked(Connection& connection);
    std::string finish_work(Connection& connection, const PasswordWork& work);
    bool default_password_holds();
    std::int64_t today_start() { return day_start_of(time_.local_seconds()); }
    void note_clock_jump();

    std::unique_ptr<LockStore> store_;
    LockTime time_;
    LockConfig config_;
    LockSettings settings_;
    std::map<ConnectionId, Connection> connections_;
    ConnectionId next_connection_ = 1;
    std::map<std::uint32_t, Rate> rates_;
    int passwords_in_work_ = 0;
    // Today's seconds per account and category the tally adds up, by day.
    std::int64_t tally_day_ = 0;
    std::map<std::uint32_t, std::vector<std::int64_t>> tally_ms_;
    std::int64_t pruned_day_ = 0;
    std::optional<std::int64_t> mark_written_ms_;
    std::int64_t mark_written_day_ = 0;
    // Whether the stored password is the default, for the stored form it was checked for.
    std::optional<std::pair<std::string, bool>> default_checked_;
};

} // namespace lock
