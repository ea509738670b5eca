// The lock's record of play: each play request with the account that made it, its start, how
// long it played, its category and name, and whether it was refused and why; the minutes a
// parent granted; and what else the parent should know (the clock moved, wrong passwords,
// requests refused for their rate). A small SQLite database (WAL) in the home's own folder:
// "播放记录.db" beside the program, or "record.db" in the guard's state folder; nothing leaves
// the computer. One schema for both homes; a record of an earlier program or guard is brought
// up to date as it is opened.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace lock {

enum class Outcome {
    Played = 0,
    RefusedWindow = 1,   // outside the daily time window
    RefusedWeekday = 2,  // a weekday that is not ticked
    RefusedClosed = 3,   // the category is closed (or the entry may be of a closed one)
    RefusedBudget = 4,   // the category's minutes, or the whole day's, are used up
    CouldNotPlay = 5,    // the entry could not be fetched or opened; no time counted
    RefusedNoRecord = 6, // a budgeted category while the record cannot be kept
    RefusedNoGuard = 7,  // a guard is installed and does not answer
};

struct RecordRow {
    std::int64_t id = 0;
    std::uint32_t account = 0;
    std::int64_t start = 0;   // local seconds since 1970
    std::int64_t seconds = 0; // how long it played
    int category = 0;         // open-flag number 1-16, 0 for none
    Outcome outcome = Outcome::Played;
    std::string name; // GBK
};

enum class NoteKind {
    ClockJump = 1,     // amount: seconds the computer's clock stood off the believed time
    WrongPassword = 2, // amount: wrong tries in a row so far
    TooFast = 3,       // amount: play requests refused for their rate that day
};

struct RecordNote {
    std::int64_t at = 0; // local seconds since 1970
    NoteKind kind = NoteKind::ClockJump;
    std::int64_t amount = 0;
    std::uint32_t account = 0;
};

// One account, or every account (none).
using AccountChoice = std::optional<std::uint32_t>;

inline constexpr int category_slots = 17; // open-flag numbers 1-16, and 0 for none
inline constexpr std::int64_t record_kept_days = 366;

class LockRecord {
  public:
    // The record at this native path, opened on first use: reading makes no file, writing
    // does. Rows of a record from before accounts were kept belong to `old_rows_account`.
    // Rows older than a year (by `now`, local seconds) are dropped as it opens.
    LockRecord(std::string native_path, std::uint32_t old_rows_account,
               std::function<std::int64_t()> now);
    ~LockRecord();
    LockRecord(const LockRecord&) = delete;
    LockRecord& operator=(const LockRecord&) = delete;

    // Whether the record is kept: it opens (made when missing) and its last write landed. A
    // folder or a read-only file under its name, a newer program's database, a full disk or a
    // write another program holds off all answer false.
    bool available();
    // Closes the database; the next use opens it again.
    void close();

    // A new row; its id, or 0 when it could not be written.
    std::int64_t insert_play(std::uint32_t account, std::int64_t start, int category,
                             std::string_view name, Outcome outcome);
    bool set_seconds(std::int64_t row, std::int64_t seconds);
    bool set_outcome(std::int64_t row, Outcome outcome); // its seconds become 0
    // Seconds played per category (0-16) by the account since `day_start`, as written.
    std::vector<std::int64_t> seconds_since(std::uint32_t account, std::int64_t day_start);
    // The category (not 0) the account's record first counted the name for, as it played: a
    // refusal teaches nothing.
    std::optional<int> first_category(std::uint32_t account, std::string_view name);

    bool grant(std::uint32_t account, std::int64_t day_start, int slot, int minutes);
    int granted(std::uint32_t account, std::int64_t day_start, int slot);

    bool note(std::uint32_t account, std::int64_t at, NoteKind kind, std::int64_t amount);
    // Adds one to the account's note of this kind for the day starting at `day_start`, or
    // begins it.
    bool count_in_note(std::uint32_t account, std::int64_t day_start, std::int64_t at,
                       NoteKind kind);

    // Every account the record holds a row of, in order.
    std::vector<std::uint32_t> accounts();
    // Seconds per category (0-16) on each of `days` days ending with the day starting at
    // `today_start`, oldest first.
    std::vector<std::vector<std::int64_t>> seconds_by_day(AccountChoice account,
                                                          std::int64_t today_start, int days);
    // Up to `count` rows before the row `before_id` (0: the newest), newest first.
    std::vector<RecordRow> rows_before(AccountChoice account, std::int64_t before_id, int count);
    // The latest notes, newest first.
    std::vector<RecordNote> latest_notes(AccountChoice account, int count);

    // Drops rows, grants and notes from before `before` (local seconds).
    void prune_before(std::int64_t before);
    // Writes from `begin_batch` to `end_batch` land together (a second's counts of every
    // entry).
    void begin_batch();
    void end_batch();

  private:
    sqlite3* database(bool create);
    bool wrote(bool landed);

    std::string path_;
    std::uint32_t old_rows_account_;
    std::function<std::int64_t()> now_;
    sqlite3* db_ = nullptr;
    bool open_failed_ = false;
    bool write_failed_ = false;
    bool in_batch_ = false;
};

} // namespace lock
