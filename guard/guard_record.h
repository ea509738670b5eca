// The guard's play record: the program's schema with the account that played, in the guard's
// own state folder. Every figure is per account.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace guard {

// One row of the record as the parents' page lists and exports it.
struct RecordRow {
    std::int64_t id = 0;
    std::uint32_t account = 0;
    std::int64_t start = 0;
    std::int64_t seconds = 0;
    int category = 0;
    int outcome = 0;
    std::string name; // GBK, as the program sent it
};

// One account, or every account (none).
using AccountChoice = std::optional<std::uint32_t>;

class GuardRecord {
  public:
    // Opens (or begins) the record at this native path; ok() tells whether it can be kept.
    explicit GuardRecord(const std::string& path);
    ~GuardRecord();
    GuardRecord(const GuardRecord&) = delete;
    GuardRecord& operator=(const GuardRecord&) = delete;

    bool ok() const { return db_ != nullptr && !write_failed_; }

    // A new row; its id, 0 when it could not be written.
    std::int64_t insert_play(std::uint32_t account, std::int64_t start, int category,
                             std::string_view name, int outcome);
    void set_seconds(std::int64_t row, std::int64_t seconds);
    // Seconds played per category (0-16) by the account since `day_start`.
    std::vector<std::int64_t> seconds_since(std::uint32_t account, std::int64_t day_start);
    void grant(std::uint32_t account, std::int64_t day_start, int category, int minutes);
    int granted(std::uint32_t account, std::int64_t day_start, int category);
    void note(std::uint32_t account, std::int64_t at, int kind, std::int64_t amount);

    // One row by its id (an empty row when there is none).
    RecordRow row(std::int64_t id);
    // The category (not 0) the name was first recorded with, by any account.
    std::optional<int> first_category(std::string_view name);
    // Every account the record holds a row of, in order.
    std::vector<std::uint32_t> accounts();
    // Seconds played per category (0-16) on each of `days` days ending with the day starting
    // at `today_start`, oldest first.
    std::vector<std::vector<std::int64_t>> seconds_by_day(AccountChoice account,
                                                          std::int64_t today_start, int days);
    // Up to `count` rows before the row `before_id` (0: the newest), newest first.
    std::vector<RecordRow> rows_before(AccountChoice account, std::int64_t before_id, int count);
    // The latest notes (wrong passwords), newest first: when, kind, amount.
    std::vector<std::array<std::int64_t, 3>> latest_notes(int count);

  private:
    // Binds the numbers in order, then the text when there is one.
    bool write(const char* sql, const std::vector<std::int64_t>& numbers,
               std::optional<std::string_view> text = std::nullopt);

    sqlite3* db_ = nullptr;
    bool write_failed_ = false;
};

} // namespace guard
