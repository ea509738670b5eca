// What the guard decides, for one account at a time: play requests, the meter's reports, how
// long is left, the password with its back-off, and changes to the settings inside an unlocked
// session. Free of sockets: the server hands it one request line and the asking account.
#pragma once

#include "guard_record.h"
#include "guard_settings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace guard {

// The guard's clocks: local time in seconds since 1970 (the system's, which only an
// administrator sets) and milliseconds on the boot clock (sleep included).
struct GuardClock {
    std::function<std::int64_t()> local_seconds;
    std::function<std::int64_t()> boot_ms;
};
GuardClock system_clock();

// One connection's state: greeted with the protocol's version, and unlocked until when.
struct Session {
    bool greeted = false;
    std::optional<std::int64_t> unlocked_until_ms;
};

inline constexpr int protocol_version = 1;
inline constexpr std::int64_t unlocked_session_ms = 10 * 60 * 1000;
// A playing entry whose reports stopped for this long ends at its last report.
inline constexpr std::int64_t report_gap_ms = 15 * 1000;
// What a grant is for beside a category (1-15): today's window end and the whole day's limit.
inline constexpr int window_grant = 0;
inline constexpr int day_limit_grant = -1;
// Rows (and notes) one reply carries at most: a page of the parents' list or export.
inline constexpr int most_rows = 100;

class GuardCore {
  public:
    // The state folder holds "settings" and "record.db"; `default_password` is the build's.
    GuardCore(std::string state_dir, GuardClock clock, std::string default_password);

    // Answers one request line (without its line break) from `account`.
    std::string handle(std::uint32_t account, Session& session, std::string_view line);
    // Ends the entries whose reports stopped; the server calls it about once a second.
    void sweep();
    // Sets the default password again (an administrator's reset); false when not saved.
    static bool reset_password(const std::string& state_dir);

  private:
    struct Entry {
        std::int64_t row = 0;
        int category = 0;
        std::int64_t day_start = 0;
        std::int64_t counted_ms = 0;
        std::int64_t last_report_ms = 0;
        bool paused = false;
    };

    std::string play(std::uint32_t account, std::string_view arguments);
    std::string resume(std::uint32_t account);
    std::string report(std::uint32_t account, std::string_view state);
    std::string unlock(Session& session, std::string_view password_hex);
    std::string change(Session& session, std::uint32_t account, std::string_view verb,
                       std::string_view arguments);
    std::string import_settings(std::string_view ini_hex);
    // The parents' page's questions: accounts, days, rows, notes and what is left.
    std::string look(Session& session, std::string_view verb, std::string_view arguments);
    bool unlocked(Session& session);

    // "" when the account may play the category now, else the refusal ("3", "4 day" ...).
    std::string refusal(std::uint32_t account, int category);
    // Seconds until play of the category must end for the account; -1 for no end in sight.
    std::int64_t seconds_left(std::uint32_t account, int category);
    std::optional<std::int64_t> budget_left(std::uint32_t account, int category);
    // Seconds of the whole day's limit left to the account; none when there is no limit.
    std::optional<std::int64_t> day_left(std::uint32_t account, int category);
    // The window and weekdays as they hold for the account today, its grants included.
    parental::PlayTimeSettings play_time_today(std::uint32_t account);
    // Seconds until the grant's end (a category's budget, the day's limit or today's window
    // end) for the account; below 0 when it is past; 0 where there is no such end.
    std::int64_t seconds_before_end(std::uint32_t account, int grant);
    // The category a name counts for: the first the record saw it with, else the one claimed.
    int counted_category(int claimed, std::string_view name);
    void advance(Entry& entry, bool counting);
    void end_entry(std::uint32_t account);
    bool save_settings();
    std::int64_t today_start() const;

    std::string state_dir_;
    GuardClock clock_;
    std::string default_password_;
    LockSettings settings_;
    bool settings_stored_ = false;
    std::unique_ptr<GuardRecord> record_;
    std::map<std::uint32_t, Entry> playing_;
    int wrong_tries_ = 0;
    std::int64_t wait_until_ms_ = 0;
};

} // namespace guard
