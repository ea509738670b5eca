#include "guard_record.h"

#include <sqlite3.h>

namespace guard {
namespace {

const char* const schema = "CREATE TABLE IF NOT EXISTS plays("
                           " id INTEGER PRIMARY KEY, account INTEGER NOT NULL,"
                           " start INTEGER NOT NULL, seconds INTEGER NOT NULL DEFAULT 0,"
                           " category INTEGER NOT NULL, name TEXT NOT NULL,"
                           " outcome INTEGER NOT NULL);"
                           "CREATE INDEX IF NOT EXISTS plays_by_account ON plays(account, start);"
                           "CREATE TABLE IF NOT EXISTS grants(account INTEGER NOT NULL,"
                           " day INTEGER NOT NULL, category INTEGER NOT NULL,"
                           " minutes INTEGER NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS notes(account INTEGER NOT NULL,"
                           " at INTEGER NOT NULL, kind INTEGER NOT NULL,"
                           " amount INTEGER NOT NULL);";

} // namespace

GuardRecord::GuardRecord(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

GuardRecord::~GuardRecord() {
    sqlite3_close(db_);
}

bool GuardRecord::write(const char* sql, const std::vector<std::int64_t>& numbers,
                        std::optional<std::string_view> text) {
    sqlite3_stmt* statement = nullptr;
    bool landed = false;
    if (db_ && sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK) {
        int index = 1;
        for (std::int64_t number : numbers)
            sqlite3_bind_int64(statement, index++, number);
        if (text)
            sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        landed = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db_) > 0;
    }
    sqlite3_finalize(statement);
    write_failed_ = !landed;
    return landed;
}

std::int64_t GuardRecord::insert_play(std::uint32_t account, std::int64_t start, int category,
                                      std::string_view name, int outcome) {
    if (!write("INSERT INTO plays(account, start, category, outcome, name) VALUES(?,?,?,?,?);",
               {account, start, category, outcome}, name))
        return 0;
    return sqlite3_last_insert_rowid(db_);
}

void GuardRecord::set_seconds(std::int64_t row, std::int64_t seconds) {
    write("UPDATE plays SET seconds = ? WHERE id = ?;", {seconds, row});
}

std::vector<std::int64_t> GuardRecord::seconds_since(std::uint32_t account,
                                                     std::int64_t day_start) {
    std::vector<std::int64_t> seconds(17, 0);
    sqlite3_stmt* rows = nullptr;
    if (db_ && sqlite3_prepare_v2(db_,
                                  "SELECT category, SUM(seconds) FROM plays WHERE account = ?"
                                  " AND start >= ? AND outcome = 0 GROUP BY category;",
                                  -1, &rows, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(rows, 1, account);
        sqlite3_bind_int64(rows, 2, day_start);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const auto category = sqlite3_column_int64(rows, 0);
            if (category >= 0 && category < 17)
                seconds[static_cast<size_t>(category)] = sqlite3_column_int64(rows, 1);
        }
    }
    sqlite3_finalize(rows);
    return seconds;
}

void GuardRecord::grant(std::uint32_t account, std::int64_t day_start, int category, int minutes) {
    write("INSERT INTO grants(account, day, category, minutes) VALUES(?,?,?,?);",
          {account, day_start, category, minutes});
}

int GuardRecord::granted(std::uint32_t account, std::int64_t day_start, int category) {
    sqlite3_stmt* sum = nullptr;
    int minutes = 0;
    if (db_ && sqlite3_prepare_v2(db_,
                                  "SELECT COALESCE(SUM(minutes), 0) FROM grants WHERE account = ?"
                                  " AND day = ? AND category = ?;",
                                  -1, &sum, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(sum, 1, account);
        sqlite3_bind_int64(sum, 2, day_start);
        sqlite3_bind_int64(sum, 3, category);
        if (sqlite3_step(sum) == SQLITE_ROW)
            minutes = sqlite3_column_int(sum, 0);
    }
    sqlite3_finalize(sum);
    return minutes;
}

void GuardRecord::note(std::uint32_t account, std::int64_t at, int kind, std::int64_t amount) {
    write("INSERT INTO notes(account, at, kind, amount) VALUES(?,?,?,?);",
          {account, at, kind, amount});
}

} // namespace guard
