/*
 * Keeps plays, grants and notes in one SQLite database and answers the sums and lists drawn from
 * them. Changes go through write(), which remembers whether the last one landed, and ok() reports
 * that together with whether the database opened. Reads prepare a statement per call, mostly
 * through Query, and give zeros or an empty result when it cannot be prepared. A database that
 * failed to open therefore leaves an object that can still be called but holds nothing. Times are
 * whole seconds, and a day is named by the second it starts at.
 */
#include "guard_record.h"

#include <algorithm>
#include <initializer_list>
#include <sqlite3.h>

namespace guard {
namespace {

// Run at every opening, hence IF NOT EXISTS throughout. The id of plays is SQLite's own rowid,
// which lets insert_play return it; grants and notes have no key of their own, and latest_notes
// sorts by the hidden rowid. The index on account and start serves the sums for a day, the one on
// name serves first_category.
const char* const schema = "CREATE TABLE IF NOT EXISTS plays("
                           " id INTEGER PRIMARY KEY, account INTEGER NOT NULL,"
                           " start INTEGER NOT NULL, seconds INTEGER NOT NULL DEFAULT 0,"
                           " category INTEGER NOT NULL, name TEXT NOT NULL,"
                           " outcome INTEGER NOT NULL);"
                           "CREATE INDEX IF NOT EXISTS plays_by_account ON plays(account, start);"
                           "CREATE INDEX IF NOT EXISTS plays_by_name ON plays(name);"
                           "CREATE TABLE IF NOT EXISTS grants(account INTEGER NOT NULL,"
                           " day INTEGER NOT NULL, category INTEGER NOT NULL,"
                           " minutes INTEGER NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS notes(account INTEGER NOT NULL,"
                           " at INTEGER NOT NULL, kind INTEGER NOT NULL,"
                           " amount INTEGER NOT NULL);";

// The statement in seconds_by_day spells the same 86400 out in its SQL, so the two must stay
// equal.
constexpr std::int64_t seconds_per_day = 86400;

// A prepared statement that finalizes itself.
class Query {
  public:
    // A missing database or SQL that does not compile leaves the statement null, and next() then
    // reports no rows.
    Query(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~Query() { sqlite3_finalize(statement_); }
    // A copy would finalize the same statement a second time.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Binds the numbers in order from the first parameter.
    Query& bind(std::initializer_list<std::int64_t> numbers) {
        int index = 1;
        for (std::int64_t number : numbers)
            sqlite3_bind_int64(statement_, index++, number);
        return *this;
    }
    // An error ends the rows just as the last row does, so a caller's loop keeps what it had read
    // until then.
    bool next() { return statement_ && sqlite3_step(statement_) == SQLITE_ROW; }
    std::int64_t number(int column) { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) {
        // Read as a blob with its length, so that the GBK bytes come back unchanged. SQLite gives
        // a null pointer for an empty value, which becomes an empty string.
        const auto* bytes = sqlite3_column_blob(statement_, column);
        return bytes ? std::string(static_cast<const char*>(bytes),
                                   static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                     : std::string();
    }
    sqlite3_stmt* statement() { return statement_; }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// A row from "SELECT id, account, start, seconds, category, outcome, name".
RecordRow row_of(Query& query) {
    // The values fill RecordRow by position: a column added to the SELECT must be added at the
    // same place in the struct and here.
    return {query.number(0),
            static_cast<std::uint32_t>(query.number(1)),
            query.number(2),
            query.number(3),
            static_cast<int>(query.number(4)),
            static_cast<int>(query.number(5)),
            query.text(6)};
}

// "account = ?" for one account, a condition always true for all; the account's parameter is
// bound either way, so that the statements keep their numbering.
const char* account_condition(const AccountChoice& account) {
    return account ? "account = ?1" : "?1 IS NOT NULL";
}

} // namespace

GuardRecord::GuardRecord(const std::string& path) {
    // The steps run in order and the first that fails ends the opening. SQLite can hand back a
    // handle even when opening fails, so it is closed before db_ becomes null, the mark of a
    // record that cannot be kept.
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

// The one way in for changes. Success needs both a finished statement and at least one row
// changed, so an UPDATE for an id that does not exist counts as failed. The flag follows the
// latest write only: a later success makes ok() true again.
bool GuardRecord::write(const char* sql, const std::vector<std::int64_t>& numbers,
                        std::optional<std::string_view> text) {
    sqlite3_stmt* statement = nullptr;
    bool landed = false;
    if (db_ && sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK) {
        int index = 1;
        for (std::int64_t number : numbers)
            sqlite3_bind_int64(statement, index++, number);
        // After the loop the index stands one past the numbers, so the text belongs to the
        // statement's last parameter.
        if (text)
            sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        landed = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db_) > 0;
    }
    // Finalizing a null statement does nothing, so this also serves the case where preparing
    // failed.
    sqlite3_finalize(statement);
    write_failed_ = !landed;
    return landed;
}

// The name comes last in the column list because write() binds text after the numbers. The row
// starts with 0 seconds, the column's default, until set_seconds fills it.
std::int64_t GuardRecord::insert_play(std::uint32_t account, std::int64_t start, int category,
                                      std::string_view name, int outcome) {
    if (!write("INSERT INTO plays(account, start, category, outcome, name) VALUES(?,?,?,?,?);",
               {account, start, category, outcome}, name))
        return 0;
    return sqlite3_last_insert_rowid(db_);
}

// Replaces the stored figure and does not add to it, so the caller passes the row's whole total.
void GuardRecord::set_seconds(std::int64_t row, std::int64_t seconds) {
    write("UPDATE plays SET seconds = ? WHERE id = ?;", {seconds, row});
}

// Sums only rows with outcome 0, counted by when they started: a play begun before day_start adds
// nothing, even if it ran on past it. Categories without rows stay 0.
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
            // A stored category outside 0-16 is left out, as it would index past the 17 places.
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

// Grants for the same day and category add up: rows of 15 and 30 minutes give 45. The day is
// compared for equality, so it must be the same day_start that grant() was given.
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

RecordRow GuardRecord::row(std::int64_t id) {
    Query query(db_, "SELECT id, account, start, seconds, category, outcome, name FROM plays"
                     " WHERE id = ?;");
    query.bind({id});
    return query.next() ? row_of(query) : RecordRow{};
}

// The lowest id wins, so later rows with another category do not change the answer. Rows of
// category 0 are passed over, and a name with no other rows gives none.
std::optional<int> GuardRecord::first_category(std::string_view name) {
    Query first(db_, "SELECT category FROM plays WHERE name = ? AND category > 0"
                     " ORDER BY id LIMIT 1;");
    if (!first.statement())
        return std::nullopt;
    sqlite3_bind_text(first.statement(), 1, name.data(), static_cast<int>(name.size()),
                      SQLITE_TRANSIENT);
    if (!first.next())
        return std::nullopt;
    return static_cast<int>(first.number(0));
}

std::vector<std::uint32_t> GuardRecord::accounts() {
    std::vector<std::uint32_t> accounts;
    Query query(db_, "SELECT DISTINCT account FROM plays ORDER BY account;");
    while (query.next())
        accounts.push_back(static_cast<std::uint32_t>(query.number(0)));
    return accounts;
}

std::vector<std::vector<std::int64_t>>
GuardRecord::seconds_by_day(AccountChoice account, std::int64_t today_start, int days) {
    std::vector<std::vector<std::int64_t>> by_day(static_cast<size_t>(std::max(days, 0)),
                                                  std::vector<std::int64_t>(17, 0));
    // The last of the days is today, so 7 days begin 6 * 86400 seconds before today_start. A play
    // 100 seconds into today is then (6 * 86400 + 100) / 86400 = 6, the last place.
    const std::int64_t first_day = today_start - (days - 1) * seconds_per_day;
    const std::string sql = std::string("SELECT (start - ?2) / 86400, category, SUM(seconds)"
                                        " FROM plays WHERE ") +
                            account_condition(account) +
                            " AND start >= ?2 AND outcome = 0 GROUP BY 1, 2;";
    Query query(db_, sql.c_str());
    query.bind({account.value_or(0), first_day});
    while (query.next()) {
        const std::int64_t day = query.number(0), category = query.number(1);
        // Rows that start after today would get a day number past the end and are skipped.
        if (day >= 0 && day < days && category >= 0 && category < 17)
            by_day[static_cast<size_t>(day)][static_cast<size_t>(category)] = query.number(2);
    }
    return by_day;
}

std::vector<RecordRow> GuardRecord::rows_before(AccountChoice account, std::int64_t before_id,
                                                int count) {
    std::vector<RecordRow> rows;
    // Paging goes by id, not by an offset, so rows added meanwhile do not shift the next page: the
    // caller passes the last id it received as before_id.
    const std::string sql =
        std::string("SELECT id, account, start, seconds, category, outcome, name FROM plays"
                    " WHERE ") +
        account_condition(account) + " AND (?2 = 0 OR id < ?2) ORDER BY id DESC LIMIT ?3;";
    Query query(db_, sql.c_str());
    query.bind({account.value_or(0), before_id, count});
    while (query.next())
        rows.push_back(row_of(query));
    return rows;
}

std::vector<std::array<std::int64_t, 3>> GuardRecord::latest_notes(int count) {
    std::vector<std::array<std::int64_t, 3>> notes;
    Query query(db_, "SELECT at, kind, amount FROM notes ORDER BY rowid DESC LIMIT ?;");
    query.bind({count});
    while (query.next())
        notes.push_back({query.number(0), query.number(1), query.number(2)});
    return notes;
}

} // namespace guard
