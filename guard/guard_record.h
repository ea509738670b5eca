// The guard's play record: the program's schema with the account that played, in the guard's
// own state folder. Every figure is per account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace guard {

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

  private:
    // Binds the numbers in order, then the text when there is one.
    bool write(const char* sql, const std::vector<std::int64_t>& numbers,
               std::optional<std::string_view> text = std::nullopt);

    sqlite3* db_ = nullptr;
    bool write_failed_ = false;
};

} // namespace guard
