#include "lock_record.h"

#include "lock_rules.h"
#include "runtime/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace lock {
namespace {

// Version 1 kept the plays alone; version 2 added the parent's grants and the index by start;
// version 3 the notes for the parent and the index by name; version 4 the account that played
// (the guard's first records had it, without a version, and kept names as GBK bytes).
constexpr int schema_version = 4;

const char* const create_current =
    "CREATE TABLE plays(id INTEGER PRIMARY KEY, start INTEGER NOT NULL,"
    " seconds INTEGER NOT NULL DEFAULT 0, category INTEGER NOT NULL, name TEXT NOT NULL,"
    " outcome INTEGER NOT NULL, account INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE grants(day INTEGER NOT NULL, category INTEGER NOT NULL,"
    " minutes INTEGER NOT NULL, account INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE notes(at INTEGER NOT NULL, kind INTEGER NOT NULL, amount INTEGER NOT NULL,"
    " account INTEGER NOT NULL DEFAULT 0);";
// What a record of the program's first versions may lack, made where it is missing.
const char* const complete_program_tables =
    "CREATE TABLE IF NOT EXISTS grants(day INTEGER NOT NULL, category INTEGER NOT NULL,"
    " minutes INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS notes(at INTEGER NOT NULL, kind INTEGER NOT NULL,"
    " amount INTEGER NOT NULL);";
// The queries walk the rows of one account by start, and by name for what a name counts for.
const char* const indexes =
    "CREATE INDEX IF NOT EXISTS plays_by_account ON plays(account, start);"
    "CREATE INDEX IF NOT EXISTS plays_by_account_name ON plays(account, name, id);"
    "CREATE INDEX IF NOT EXISTS plays_by_start ON plays(start);"
    "CREATE INDEX IF NOT EXISTS grants_by_day ON grants(day, account);";

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (db)
            sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    Statement(sqlite3* db, const std::string& sql) : Statement(db, sql.c_str()) {}
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& bind_text(int index, std::string_view text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    bool step() { return statement_ && sqlite3_step(statement_) == SQLITE_ROW; }
    bool done() { return statement_ && sqlite3_step(statement_) == SQLITE_DONE; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string bytes(int column) const {
        const auto* data = sqlite3_column_blob(statement_, column);
        return data ? std::string(static_cast<const char*>(data),
                                  static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string();
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

bool run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int user_version(sqlite3* db) {
    Statement version(db, "PRAGMA user_version;");
    return version.step() ? static_cast<int>(version.integer(0)) : -1;
}

bool has_column(sqlite3* db, const char* table, const char* column) {
    Statement columns(db, std::string("PRAGMA table_info(") + table + ");");
    while (columns.step())
        if (columns.bytes(1) == column)
            return true;
    return false;
}

bool has_table(sqlite3* db, const char* table) {
    Statement found(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?;");
    found.bind_text(1, table);
    return found.step();
}

// The guard's first records kept names as the GBK bytes the program sent.
bool names_to_utf8(sqlite3* db) {
    std::vector<std::pair<std::int64_t, std::string>> names;
    {
        Statement rows(db, "SELECT id, name FROM plays;");
        while (rows.step())
            names.emplace_back(rows.integer(0), rows.bytes(1));
    }
    for (const auto& [id, gbk] : names) {
        Statement update(db, "UPDATE plays SET name = ? WHERE id = ?;");
        update.bind_text(1, rt::gbk_to_utf8(gbk)).bind(2, id);
        if (!update.done())
            return false;
    }
    return true;
}

// Brings an empty or older record to this version, in one transaction. A record of a newer
// program is not ours to change.
bool bring_up_to_date(sqlite3* db, std::uint32_t old_rows_account) {
    const int version = user_version(db);
    if (version > schema_version || version < 0)
        return false;
    if (version == schema_version)
        return true;
    if (!run(db, "BEGIN IMMEDIATE;"))
        return false;
    bool ok = true;
    if (!has_table(db, "plays")) {
        ok = run(db, create_current);
    } else if (version == 0 && has_column(db, "plays", "account")) {
        ok = names_to_utf8(db); // the guard's first record
    } else {
        ok = run(db, complete_program_tables);
        for (const char* table : {"plays", "grants", "notes"}) {
            if (!ok || has_column(db, table, "account"))
                continue;
            ok = run(db, (std::string("ALTER TABLE ") + table +
                          " ADD COLUMN account INTEGER NOT NULL DEFAULT 0;")
                             .c_str()) &&
                 run(db, (std::string("UPDATE ") + table +
                          " SET account = " + std::to_string(old_rows_account) + ";")
                             .c_str());
        }
    }
    ok = ok && run(db, indexes) &&
         run(db, ("PRAGMA user_version = " + std::to_string(schema_version) + ";").c_str());
    run(db, ok ? "COMMIT;" : "ROLLBACK;");
    return ok;
}

struct Opened {
    sqlite3* db = nullptr;
    bool not_a_database = false; // damaged, or some other file under the record's name
};

Opened open_at(const std::string& path, std::uint32_t old_rows_account, bool create) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    sqlite3_busy_timeout(db, 200);
    const int version = user_version(db);
    // WAL with NORMAL sync: a write costs no disk flush, and a program ended by force loses at
    // most the last write. A file the system lets us read but not write is no record.
    if (version < 0 || sqlite3_db_readonly(db, "main") != 0 ||
        !run(db, "PRAGMA journal_mode=WAL;") || !run(db, "PRAGMA synchronous=NORMAL;") ||
        !bring_up_to_date(db, old_rows_account)) {
        sqlite3_close(db);
        return {nullptr, version < 0};
    }
    return {db, false};
}

bool is_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

RecordRow row_of(const Statement& rows) {
    return {rows.integer(0),
            static_cast<std::uint32_t>(rows.integer(1)),
            rows.integer(2),
            rows.integer(3),
            static_cast<int>(rows.integer(4)),
            static_cast<Outcome>(rows.integer(5)),
            rt::utf8_to_gbk(rows.bytes(6))};
}

// "account = ?1" for one account, a condition always true for all; the account's parameter is
// bound either way, so that the statements keep their numbering.
const char* account_condition(const AccountChoice& account) {
    return account ? "account = ?1" : "?1 IS NOT NULL";
}

} // namespace

LockRecord::LockRecord(std::string native_path, std::uint32_t old_rows_account,
                       std::function<std::int64_t()> now)
    : path_(std::move(native_path)), old_rows_account_(old_rows_account), now_(std::move(now)) {}

LockRecord::~LockRecord() {
    close();
}

void LockRecord::close() {
    sqlite3_close(db_);
    db_ = nullptr;
    open_failed_ = false;
    write_failed_ = false;
    in_batch_ = false;
}

sqlite3* LockRecord::database(bool create) {
    if (db_ || open_failed_)
        return db_;
    if (!create && !exists(path_))
        return nullptr; // nothing to read, and no record is made just to look
    Opened opened = open_at(path_, old_rows_account_, create);
    if (opened.not_a_database && is_file(path_)) {
        // A file that is no database (damaged, or replaced by hand) is moved aside and a new
        // record begun; one of a newer program is left as it is.
        std::rename(path_.c_str(), (path_ + ".damaged").c_str());
        ::unlink((path_ + "-wal").c_str());
        ::unlink((path_ + "-shm").c_str());
        opened = open_at(path_, old_rows_account_, create);
    }
    db_ = opened.db;
    open_failed_ = db_ == nullptr && (create || exists(path_));
    if (db_)
        prune_before(now_() - record_kept_days * seconds_per_day);
    return db_;
}

bool LockRecord::wrote(bool landed) {
    write_failed_ = !landed;
    return landed;
}

bool LockRecord::available() {
    return database(true) != nullptr && !write_failed_;
}

std::int64_t LockRecord::insert_play(std::uint32_t account, std::int64_t start, int category,
                                     std::string_view name, Outcome outcome) {
    sqlite3* db = database(true);
    Statement insert(db, "INSERT INTO plays(start, seconds, category, name, outcome, account)"
                         " VALUES(?, 0, ?, ?, ?, ?);");
    if (!insert) {
        wrote(false);
        return 0;
    }
    insert.bind(1, start)
        .bind(2, category)
        .bind_text(3, rt::gbk_to_utf8(name))
        .bind(4, static_cast<std::int64_t>(outcome))
        .bind(5, account);
    return wrote(insert.done() && sqlite3_changes(db) > 0) ? sqlite3_last_insert_rowid(db) : 0;
}

bool LockRecord::set_seconds(std::int64_t row, std::int64_t seconds) {
    sqlite3* db = database(true);
    Statement update(db, "UPDATE plays SET seconds = ? WHERE id = ?;");
    update.bind(1, seconds).bind(2, row);
    return wrote(update.done() && sqlite3_changes(db) > 0);
}

bool LockRecord::set_outcome(std::int64_t row, Outcome outcome) {
    sqlite3* db = database(true);
    Statement update(db, "UPDATE plays SET outcome = ?, seconds = 0 WHERE id = ?;");
    update.bind(1, static_cast<std::int64_t>(outcome)).bind(2, row);
    return wrote(update.done() && sqlite3_changes(db) > 0);
}

std::vector<std::int64_t> LockRecord::seconds_since(std::uint32_t account, std::int64_t day_start) {
    std::vector<std::int64_t> seconds(category_slots, 0);
    Statement rows(database(false), "SELECT category, SUM(seconds) FROM plays WHERE account = ?"
                                    " AND start >= ? AND outcome = 0 GROUP BY category;");
    rows.bind(1, account).bind(2, day_start);
    while (rows.step()) {
        const std::int64_t category = rows.integer(0);
        if (category >= 0 && category < category_slots)
            seconds[static_cast<size_t>(category)] = rows.integer(1);
    }
    return seconds;
}

std::optional<int> LockRecord::first_category(std::uint32_t account, std::string_view name) {
    Statement first(database(false), "SELECT category FROM plays WHERE account = ? AND name = ?"
                                     " AND category > 0 AND outcome = 0 ORDER BY id LIMIT 1;");
    first.bind(1, account).bind_text(2, rt::gbk_to_utf8(name));
    if (!first.step())
        return std::nullopt;
    return static_cast<int>(first.integer(0));
}

bool LockRecord::grant(std::uint32_t account, std::int64_t day_start, int slot, int minutes) {
    sqlite3* db = database(true);
    Statement insert(db, "INSERT INTO grants(day, category, minutes, account) VALUES(?,?,?,?);");
    insert.bind(1, day_start).bind(2, slot).bind(3, minutes).bind(4, account);
    return wrote(insert.done() && sqlite3_changes(db) > 0);
}

int LockRecord::granted(std::uint32_t account, std::int64_t day_start, int slot) {
    Statement sum(database(false), "SELECT COALESCE(SUM(minutes), 0) FROM grants"
                                   " WHERE day = ? AND account = ? AND category = ?;");
    sum.bind(1, day_start).bind(2, account).bind(3, slot);
    return sum.step() ? static_cast<int>(sum.integer(0)) : 0;
}

bool LockRecord::note(std::uint32_t account, std::int64_t at, NoteKind kind, std::int64_t amount) {
    sqlite3* db = database(true);
    Statement insert(db, "INSERT INTO notes(at, kind, amount, account) VALUES(?, ?, ?, ?);");
    insert.bind(1, at).bind(2, static_cast<std::int64_t>(kind)).bind(3, amount).bind(4, account);
    return wrote(insert.done() && sqlite3_changes(db) > 0);
}

bool LockRecord::count_in_note(std::uint32_t account, std::int64_t day_start, std::int64_t at,
                               NoteKind kind) {
    sqlite3* db = database(true);
    Statement update(db, "UPDATE notes SET amount = amount + 1, at = ?"
                         " WHERE account = ? AND kind = ? AND at >= ?;");
    update.bind(1, at).bind(2, account).bind(3, static_cast<std::int64_t>(kind)).bind(4, day_start);
    if (update.done() && sqlite3_changes(db) > 0)
        return wrote(true);
    return note(account, at, kind, 1);
}

std::vector<std::uint32_t> LockRecord::accounts() {
    std::vector<std::uint32_t> accounts;
    Statement rows(database(false), "SELECT DISTINCT account FROM plays ORDER BY account;");
    while (rows.step())
        accounts.push_back(static_cast<std::uint32_t>(rows.integer(0)));
    return accounts;
}

std::vector<std::vector<std::int64_t>>
LockRecord::seconds_by_day(AccountChoice account, std::int64_t today_start, int days) {
    std::vector<std::vector<std::int64_t>> by_day(static_cast<size_t>(std::max(days, 0)),
                                                  std::vector<std::int64_t>(category_slots, 0));
    const std::int64_t first_day = today_start - (days - 1) * seconds_per_day;
    Statement rows(database(false),
                   std::string("SELECT (start - ?2) / 86400, category, SUM(seconds) FROM plays"
                               " WHERE ") +
                       account_condition(account) +
                       " AND start >= ?2 AND outcome = 0 GROUP BY 1, 2;");
    rows.bind(1, account.value_or(0)).bind(2, first_day);
    while (rows.step()) {
        const std::int64_t day = rows.integer(0), category = rows.integer(1);
        if (day >= 0 && day < days && category >= 0 && category < category_slots)
            by_day[static_cast<size_t>(day)][static_cast<size_t>(category)] = rows.integer(2);
    }
    return by_day;
}

std::vector<RecordRow> LockRecord::rows_before(AccountChoice account, std::int64_t before_id,
                                               int count) {
    std::vector<RecordRow> rows;
    Statement query(database(false),
                    std::string("SELECT id, account, start, seconds, category, outcome, name"
                                " FROM plays WHERE ") +
                        account_condition(account) +
                        " AND (?2 = 0 OR id < ?2) ORDER BY id DESC LIMIT ?3;");
    query.bind(1, account.value_or(0)).bind(2, before_id).bind(3, count);
    while (query.step())
        rows.push_back(row_of(query));
    return rows;
}

std::vector<RecordNote> LockRecord::latest_notes(AccountChoice account, int count) {
    std::vector<RecordNote> notes;
    Statement rows(database(false),
                   std::string("SELECT at, kind, amount, account FROM notes WHERE ") +
                       account_condition(account) + " ORDER BY at DESC, rowid DESC LIMIT ?2;");
    rows.bind(1, account.value_or(0)).bind(2, count);
    while (rows.step())
        notes.push_back({rows.integer(0), static_cast<NoteKind>(rows.integer(1)), rows.integer(2),
                         static_cast<std::uint32_t>(rows.integer(3))});
    return notes;
}

void LockRecord::prune_before(std::int64_t before) {
    for (const char* sql :
         {"DELETE FROM plays WHERE start < ?;", "DELETE FROM grants WHERE day < ?;",
          "DELETE FROM notes WHERE at < ?;"}) {
        Statement drop(db_, sql);
        drop.bind(1, before).done();
    }
}

void LockRecord::begin_batch() {
    if (db_ && !in_batch_)
        in_batch_ = run(db_, "BEGIN;");
}

void LockRecord::end_batch() {
    if (db_ && in_batch_ && !wrote(run(db_, "COMMIT;")))
        run(db_, "ROLLBACK;");
    in_batch_ = false;
}

} // namespace lock
