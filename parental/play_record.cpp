#include "play_record.h"

#include "play_clock.h"
#include "play_meter.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "runtime/text.h"

#include <sqlite3.h>

#include <optional>

namespace parental {
namespace {

using namespace rt::literals;

// Version 1 kept the plays alone; version 2 adds the parent's grants and the index by start
// that the page's queries walk; version 3 the notes for the parent and the index by name.
constexpr int schema_version = 3;
constexpr int category_slots = 17; // open-flag numbers 1-16, and 0 for none
constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int64_t records_kept_days = 366;

const char* const create_version_1 = "CREATE TABLE IF NOT EXISTS plays("
                                     " id INTEGER PRIMARY KEY,"
                                     " start INTEGER NOT NULL,"
                                     " seconds INTEGER NOT NULL DEFAULT 0,"
                                     " category INTEGER NOT NULL,"
                                     " name TEXT NOT NULL,"
                                     " outcome INTEGER NOT NULL);";
const char* const upgrade_to_version_2 =
    "CREATE INDEX IF NOT EXISTS plays_by_start ON plays(start);"
    "CREATE TABLE IF NOT EXISTS grants("
    " day INTEGER NOT NULL, category INTEGER NOT NULL, minutes INTEGER NOT NULL);";
// The gate asks which category a name was last counted for: by name, newest first.
const char* const upgrade_to_version_3 =
    "CREATE TABLE IF NOT EXISTS notes("
    " at INTEGER NOT NULL,"
    " kind INTEGER NOT NULL,"
    " amount INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS plays_by_name ON plays(name, id);";

struct RecordState {
    sqlite3* db = nullptr;
    bool tried = false;
    // The last write failed: a record that lost a write may be losing the child's minutes.
    bool write_failed = false;
};

RecordState& record_state() {
    static RecordState state;
    return state;
}

bool run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int user_version(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

// Brings an empty or older database to this version, in one transaction. A database of a newer
// program is not ours to change.
bool bring_up_to_date(sqlite3* db, int version) {
    if (version > schema_version)
        return false;
    if (version == schema_version)
        return true;
    if (!run(db, "BEGIN IMMEDIATE;"))
        return false;
    bool ok = run(db, create_version_1) && run(db, upgrade_to_version_2) &&
              run(db, upgrade_to_version_3) &&
              run(db, ("PRAGMA user_version = " + std::to_string(schema_version) + ";").c_str());
    run(db, ok ? "COMMIT;" : "ROLLBACK;");
    return ok;
}

struct Opened {
    sqlite3* db = nullptr;
    bool not_a_database = false; // damaged, or some other file under the record's name
};

Opened open_at(const std::string& native) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(native.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    sqlite3_busy_timeout(db, 200);
    const int version = user_version(db);
    // WAL with NORMAL sync: a write costs no disk flush on the GUI thread, and a program ended
    // by force loses at most the last write. A file the system lets us read but not write is
    // no record.
    if (version < 0 || sqlite3_db_readonly(db, "main") != 0 ||
        !run(db, "PRAGMA journal_mode=WAL;") || !run(db, "PRAGMA synchronous=NORMAL;") ||
        !bring_up_to_date(db, version)) {
        sqlite3_close(db);
        return {nullptr, version < 0};
    }
    return {db, false};
}

// The database, opened on first use (never on the way to the window). A file that is no
// database (damaged, or replaced by hand) is moved aside and a new one begun; one of a newer
// program is left as it is, and nothing is recorded.
sqlite3* database() {
    RecordState& state = record_state();
    if (state.db || state.tried)
        return state.db;
    state.tried = true;
    const std::string native = rt::native_path(play_record_path());
    Opened opened = open_at(native);
    if (opened.not_a_database && rt::file_exists(play_record_path())) {
        rt::rename_file(play_record_path(), play_record_path() + ".damaged");
        rt::delete_file(play_record_path() + "-wal");
        rt::delete_file(play_record_path() + "-shm");
        opened = open_at(native);
    }
    state.db = opened.db;
    // Records are kept for a year.
    if (state.db)
        prune_entries_before(play_moment_seconds() - records_kept_days * seconds_per_day);
    return state.db;
}

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (db)
            sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& bind(int index, std::string_view text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    bool step() { return statement_ && sqlite3_step(statement_) == SQLITE_ROW; }
    bool done() { return statement_ && sqlite3_step(statement_) == SQLITE_DONE; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(statement_, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                     : std::string();
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// A write that must land: its failure makes the record unavailable until it opens again.
bool write(Statement& statement) {
    const bool landed = statement.done() && sqlite3_changes(database()) > 0;
    record_state().write_failed = !landed;
    return landed;
}

PlayEntry entry_of(const Statement& row) {
    PlayEntry entry;
    entry.start = row.integer(0);
    entry.seconds = row.integer(1);
    entry.category = static_cast<int>(row.integer(2));
    entry.name = rt::utf8_to_gbk(row.text(3));
    entry.outcome = static_cast<PlayOutcome>(row.integer(4));
    return entry;
}

// Every entry played (not refused) that started at `since` or later: its start, category and
// seconds, the entry playing counted up to now.
template <typename Visit> void for_each_played_since(std::int64_t since, Visit visit) {
    advance_meter();
    Statement rows(database(), "SELECT start, category, seconds FROM plays"
                               " WHERE start >= ? AND outcome = 0;");
    if (!rows)
        return;
    rows.bind(1, since);
    while (rows.step()) {
        const auto category = static_cast<size_t>(rows.integer(1));
        if (category < static_cast<size_t>(category_slots))
            visit(rows.integer(0), category, rows.integer(2));
    }
}

std::vector<PlayEntry> entries_in_order(const char* sql, std::optional<int> count) {
    advance_meter();
    std::vector<PlayEntry> entries;
    Statement rows(database(), sql);
    if (!rows)
        return entries;
    if (count)
        rows.bind(1, *count);
    while (rows.step())
        entries.push_back(entry_of(rows));
    return entries;
}

} // namespace

std::string play_record_path() {
    return rt::program_directory() + "\\播放记录.db"_gbk;
}

bool play_record_available() {
    return database() != nullptr && !record_state().write_failed;
}

// Names are kept as UTF-8, so that the export and any other reader see text.
std::int64_t insert_play_row(std::int64_t start, int category, std::string_view name,
                             PlayOutcome outcome) {
    Statement insert(database(), "INSERT INTO plays(start, seconds, category, name, outcome)"
                                 " VALUES(?, 0, ?, ?, ?);");
    if (!insert) {
        record_state().write_failed = true;
        return 0;
    }
    insert.bind(1, start)
        .bind(2, category)
        .bind(3, rt::gbk_to_utf8(name))
        .bind(4, static_cast<std::int64_t>(outcome));
    return write(insert) ? sqlite3_last_insert_rowid(database()) : 0;
}

void write_row_seconds(std::int64_t row, std::int64_t seconds) {
    Statement update(database(), "UPDATE plays SET seconds = ? WHERE id = ?;");
    if (update) {
        update.bind(1, seconds).bind(2, row);
        write(update);
    }
}

void write_row_outcome(std::int64_t row, PlayOutcome outcome) {
    Statement update(database(), "UPDATE plays SET outcome = ?, seconds = 0 WHERE id = ?;");
    if (update) {
        update.bind(1, static_cast<std::int64_t>(outcome)).bind(2, row);
        write(update);
    }
}

void record_refusal(int category, std::string_view name, PlayOutcome why) {
    insert_play_row(play_moment_seconds(), category, name, why);
}

std::optional<int> last_category_counted(std::string_view name) {
    Statement last(database(), "SELECT category FROM plays WHERE name = ? AND outcome = 0"
                               " AND category > 0 ORDER BY id DESC LIMIT 1;");
    if (!last)
        return std::nullopt;
    last.bind(1, rt::gbk_to_utf8(name));
    if (!last.step())
        return std::nullopt;
    return static_cast<int>(last.integer(0));
}

namespace {
void insert_note(std::int64_t at, NoteKind kind, std::int64_t amount) {
    Statement insert(database(), "INSERT INTO notes(at, kind, amount) VALUES(?, ?, ?);");
    if (insert) {
        insert.bind(1, at).bind(2, static_cast<std::int64_t>(kind)).bind(3, amount);
        write(insert);
    }
}
} // namespace

void note_clock_jump(std::int64_t at, std::int64_t off_by_seconds) {
    insert_note(at, NoteKind::ClockJump, off_by_seconds);
}

void note_wrong_password(std::int64_t at, int tries_in_a_row) {
    insert_note(at, NoteKind::WrongPassword, tries_in_a_row);
}

std::vector<RecordNote> latest_notes(int count) {
    std::vector<RecordNote> notes;
    Statement rows(database(), "SELECT at, kind, amount FROM notes ORDER BY at DESC, rowid DESC"
                               " LIMIT ?;");
    if (!rows)
        return notes;
    rows.bind(1, count);
    while (rows.step())
        notes.push_back({rows.integer(0), static_cast<NoteKind>(rows.integer(1)), rows.integer(2)});
    return notes;
}

void close_play_record() {
    end_meter();
    RecordState& state = record_state();
    sqlite3_close(state.db);
    state = RecordState{};
}

std::vector<std::int64_t> seconds_played_since(std::int64_t today_start) {
    std::vector<std::int64_t> seconds(category_slots, 0);
    for_each_played_since(today_start, [&](std::int64_t, size_t category, std::int64_t played) {
        seconds[category] += played;
    });
    return seconds;
}

std::vector<std::vector<double>> minutes_by_day(std::int64_t today_start, int days) {
    std::vector<std::vector<double>> minutes(static_cast<size_t>(std::max(days, 0)),
                                             std::vector<double>(category_slots, 0.0));
    const std::int64_t first_day = today_start - (days - 1) * seconds_per_day;
    for_each_played_since(first_day, [&](std::int64_t start, size_t category, std::int64_t played) {
        const std::int64_t day = (start - first_day) / seconds_per_day;
        if (day >= 0 && day < days)
            minutes[static_cast<size_t>(day)][category] += static_cast<double>(played) / 60.0;
    });
    return minutes;
}

std::vector<PlayEntry> latest_entries(int count) {
    return entries_in_order("SELECT start, seconds, category, name, outcome FROM plays"
                            " ORDER BY start DESC, id DESC LIMIT ?;",
                            count);
}

std::vector<PlayEntry> all_entries() {
    return entries_in_order("SELECT start, seconds, category, name, outcome FROM plays"
                            " ORDER BY start, id;",
                            std::nullopt);
}

void record_grant(std::int64_t day_start, int category, int minutes) {
    Statement insert(database(), "INSERT INTO grants(day, category, minutes) VALUES(?, ?, ?);");
    if (insert) {
        insert.bind(1, day_start).bind(2, category).bind(3, minutes);
        write(insert);
    }
}

int granted_minutes(std::int64_t day_start, int category) {
    Statement sum(database(), "SELECT COALESCE(SUM(minutes), 0) FROM grants"
                              " WHERE day = ? AND category = ?;");
    if (!sum)
        return 0;
    sum.bind(1, day_start).bind(2, category);
    return sum.step() ? static_cast<int>(sum.integer(0)) : 0;
}

void prune_entries_before(std::int64_t before) {
    for (const char* sql :
         {"DELETE FROM plays WHERE start < ?;", "DELETE FROM grants WHERE day < ?;",
          "DELETE FROM notes WHERE at < ?;"}) {
        Statement drop(database(), sql);
        if (drop)
            drop.bind(1, before).done();
    }
}

} // namespace parental
