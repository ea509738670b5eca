#include "play_record.h"

#include "play_clock.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "runtime/text.h"

#include <sqlite3.h>

#include <optional>

namespace parental {
namespace {

using namespace rt::literals;

// Version 1 kept the plays alone; version 2 adds the parent's grants and the index by start
// that the page's queries walk.
constexpr int schema_version = 2;
constexpr int category_slots = 17; // open-flag numbers 1-16, and 0 for none
constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int64_t progress_interval_ms = 60 * 1000;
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

struct PlayingEntry {
    sqlite3_int64 row = 0;
    std::int64_t started_ms = 0;
    std::int64_t written_ms = 0;
    bool media_seen_playing = false;
};

struct RecordState {
    sqlite3* db = nullptr;
    bool tried = false;
    std::optional<PlayingEntry> playing;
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
              run(db, ("PRAGMA user_version = " + std::to_string(schema_version) + ";").c_str());
    run(db, ok ? "COMMIT;" : "ROLLBACK;");
    return ok;
}

std::int64_t now_seconds() {
    return rt::seconds_since_1970(play_moment().when);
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
    // by force loses at most the last write.
    if (version < 0 || !run(db, "PRAGMA journal_mode=WAL;") ||
        !run(db, "PRAGMA synchronous=NORMAL;") || !bring_up_to_date(db, version)) {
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
    if (opened.not_a_database) {
        rt::rename_file(play_record_path(), play_record_path() + ".damaged");
        rt::delete_file(play_record_path() + "-wal");
        rt::delete_file(play_record_path() + "-shm");
        opened = open_at(native);
    }
    state.db = opened.db;
    // Records are kept for a year. The database opens at the first play request or the
    // parent's page, never on the way to the window.
    if (state.db)
        prune_entries_before(now_seconds() - records_kept_days * seconds_per_day);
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

std::int64_t played_seconds(const PlayingEntry& entry) {
    return (rt::monotonic_ms() - entry.started_ms) / 1000;
}

void write_seconds(const PlayingEntry& entry) {
    Statement update(database(), "UPDATE plays SET seconds = ? WHERE id = ?;");
    if (update)
        update.bind(1, played_seconds(entry)).bind(2, entry.row).done();
}

// Names are kept as UTF-8, so that the export and any other reader see text.
std::int64_t insert(int category, std::string_view name, PlayOutcome outcome) {
    Statement insert(database(), "INSERT INTO plays(start, seconds, category, name, outcome)"
                                 " VALUES(?, 0, ?, ?, ?);");
    if (!insert)
        return 0;
    insert.bind(1, now_seconds())
        .bind(2, category)
        .bind(3, rt::gbk_to_utf8(name))
        .bind(4, static_cast<std::int64_t>(outcome));
    return insert.done() ? sqlite3_last_insert_rowid(database()) : 0;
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

// The seconds of the entry playing, up to now, where the record holds fewer.
std::int64_t playing_seconds_beyond_record(sqlite3_int64 row, std::int64_t recorded) {
    const auto& playing = record_state().playing;
    if (!playing || playing->row != row)
        return 0;
    return std::max<std::int64_t>(played_seconds(*playing) - recorded, 0);
}

// Every entry played (not refused) that started at `since` or later: its start, category and
// seconds, the entry playing counted up to now.
template <typename Visit> void for_each_played_since(std::int64_t since, Visit visit) {
    Statement rows(database(), "SELECT id, start, category, seconds FROM plays"
                               " WHERE start >= ? AND outcome = 0;");
    if (!rows)
        return;
    rows.bind(1, since);
    while (rows.step()) {
        const auto category = static_cast<size_t>(rows.integer(2));
        if (category >= static_cast<size_t>(category_slots))
            continue;
        const std::int64_t recorded = rows.integer(3);
        visit(rows.integer(1), category,
              recorded + playing_seconds_beyond_record(rows.integer(0), recorded));
    }
}

} // namespace

std::string play_record_path() {
    return rt::program_directory() + "\\播放记录.db"_gbk;
}

void record_play_end() {
    RecordState& state = record_state();
    if (!state.playing)
        return;
    write_seconds(*state.playing);
    state.playing.reset();
}

void record_play_start(int category, std::string_view name) {
    record_play_end();
    const std::int64_t row = insert(category, name, PlayOutcome::Played);
    if (row == 0)
        return;
    const std::int64_t now_ms = rt::monotonic_ms();
    record_state().playing = PlayingEntry{row, now_ms, now_ms, false};
}

void record_refusal(int category, std::string_view name, PlayOutcome why) {
    record_play_end();
    insert(category, name, why);
}

void note_play_progress() {
    auto& playing = record_state().playing;
    if (!playing || rt::monotonic_ms() - playing->written_ms < progress_interval_ms)
        return;
    write_seconds(*playing);
    playing->written_ms = rt::monotonic_ms();
}

void note_media_state(bool playing, bool ended) {
    auto& entry = record_state().playing;
    if (!entry)
        return;
    if (playing)
        entry->media_seen_playing = true;
    else if (ended && entry->media_seen_playing)
        record_play_end();
}

void close_play_record() {
    record_play_end();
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
    std::vector<PlayEntry> entries;
    Statement rows(database(), "SELECT start, seconds, category, name, outcome, id FROM plays"
                               " ORDER BY start DESC, id DESC LIMIT ?;");
    if (!rows)
        return entries;
    rows.bind(1, count);
    while (rows.step()) {
        entries.push_back(entry_of(rows));
        entries.back().seconds += playing_seconds_beyond_record(rows.integer(5), rows.integer(1));
    }
    return entries;
}

std::vector<PlayEntry> all_entries() {
    std::vector<PlayEntry> entries;
    Statement rows(database(), "SELECT start, seconds, category, name, outcome, id FROM plays"
                               " ORDER BY start, id;");
    while (rows.step()) {
        entries.push_back(entry_of(rows));
        entries.back().seconds += playing_seconds_beyond_record(rows.integer(5), rows.integer(1));
    }
    return entries;
}

void record_grant(std::int64_t day_start, int category, int minutes) {
    Statement insert(database(), "INSERT INTO grants(day, category, minutes) VALUES(?, ?, ?);");
    if (insert)
        insert.bind(1, day_start).bind(2, category).bind(3, minutes).done();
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
    Statement drop_plays(database(), "DELETE FROM plays WHERE start < ?;");
    if (drop_plays)
        drop_plays.bind(1, before).done();
    Statement drop_grants(database(), "DELETE FROM grants WHERE day < ?;");
    if (drop_grants)
        drop_grants.bind(1, before).done();
}

} // namespace parental
