// The lock's record: the program's first records and the guard's first ones brought up to the
// one schema, a newer program's left alone, a damaged file set aside, a year kept, and a
// program killed mid-entry losing no more than its last count.
#include "lock/lock_core.h"
#include "lock/lock_record.h"
#include "lock/lock_words.h"
#include "lock/program_store.h"
#include "runtime/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rt::literals;

namespace {

// Monday 14 December 2026, 9:00 local time.
constexpr std::int64_t monday_nine = 1'797'238'800;
constexpr std::int64_t monday = monday_nine - 9 * 3600;

void run_sql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

int user_version(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &version, nullptr);
    const int found = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : -1;
    sqlite3_finalize(version);
    sqlite3_close(db);
    return found;
}

class LockRecordTest : public ::testing::Test {
  protected:
    std::string path() const { return (folder.path() / "record.db").string(); }
    lock::LockRecord open(std::int64_t now = monday_nine) {
        return lock::LockRecord(path(), 1000, [now] { return now; });
    }
    testsupport::TempDir folder;
};

TEST_F(LockRecordTest, TheProgramsFirstRecordsAreTheAccountsItRanAs) {
    run_sql(path(), "CREATE TABLE plays(id INTEGER PRIMARY KEY, start INTEGER NOT NULL,"
                    " seconds INTEGER NOT NULL DEFAULT 0, category INTEGER NOT NULL,"
                    " name TEXT NOT NULL, outcome INTEGER NOT NULL);"
                    "INSERT INTO plays VALUES(1, 1797238800, 600, 1, '旧.txt', 0);"
                    "PRAGMA user_version = 1;");
    {
        lock::LockRecord record = open();
        EXPECT_EQ(record.seconds_since(1000, monday)[1], 600);
        EXPECT_EQ(record.first_category(1000, "旧.txt"_gbk), 1);
        EXPECT_TRUE(record.grant(1000, monday, 1, 15));
        EXPECT_EQ(record.granted(1000, monday, 1), 15);
        EXPECT_EQ(record.seconds_since(2000, monday)[1], 0) << "another account's";
    }
    EXPECT_EQ(user_version(path()), 4);
}

TEST_F(LockRecordTest, TheGuardsFirstRecordsKeepTheirAccountsAndNamesAsText) {
    run_sql(path(), "CREATE TABLE plays(id INTEGER PRIMARY KEY, account INTEGER NOT NULL,"
                    " start INTEGER NOT NULL, seconds INTEGER NOT NULL DEFAULT 0,"
                    " category INTEGER NOT NULL, name TEXT NOT NULL, outcome INTEGER NOT NULL);"
                    "CREATE TABLE grants(account INTEGER NOT NULL, day INTEGER NOT NULL,"
                    " category INTEGER NOT NULL, minutes INTEGER NOT NULL);"
                    "CREATE TABLE notes(account INTEGER NOT NULL, at INTEGER NOT NULL,"
                    " kind INTEGER NOT NULL, amount INTEGER NOT NULL);"
                    // 小熊.txt as the GBK bytes the program sent
                    "INSERT INTO plays VALUES(1, 61001, 1797238800, 300, 4, "
                    "CAST(X'D0A1D0DC2E747874' AS TEXT), 0);"
                    "INSERT INTO grants VALUES(61001, 1797206400, 4, 10);");
    lock::LockRecord record = open();
    const std::vector<lock::RecordRow> rows = record.rows_before(std::nullopt, 0, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].account, 61001u);
    EXPECT_EQ(rt::gbk_to_utf8(rows[0].name), "小熊.txt");
    EXPECT_EQ(record.first_category(61001, "小熊.txt"_gbk), 4);
    EXPECT_EQ(record.granted(61001, monday, 4), 10);
}

// A newer program's record is not ours to change: it stays, and the record is unavailable (the
// lock refuses what has limits); a file that is no database is moved aside and begun anew.
TEST_F(LockRecordTest, ANewerRecordIsLeftAloneAndADamagedOneSetAside) {
    run_sql(path(), "CREATE TABLE plays(id INTEGER PRIMARY KEY); PRAGMA user_version = 9;");
    {
        lock::LockRecord record = open();
        EXPECT_FALSE(record.available());
        EXPECT_EQ(record.insert_play(1000, monday_nine, 1, "新.txt"_gbk, lock::Outcome::Played), 0);
    }
    EXPECT_EQ(user_version(path()), 9);
    EXPECT_FALSE(folder.exists("record.db.damaged"));

    testsupport::write_bytes(path(), std::string(4096, 'x'));
    lock::LockRecord record = open();
    EXPECT_TRUE(record.available());
    EXPECT_NE(record.insert_play(1000, monday_nine, 1, "新.txt"_gbk, lock::Outcome::Played), 0);
    EXPECT_TRUE(folder.exists("record.db.damaged"));
}

// A record the lock may read but not write (another user's file, as an administrator may leave
// one in the guard's folder) is no record: what has limits is refused rather than uncounted.
TEST_F(LockRecordTest, ARecordItCannotWriteIsNoRecord) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file another account reads and cannot write";
    {
        lock::LockRecord record = open();
        record.insert_play(1000, monday_nine, 1, "一.txt"_gbk, lock::Outcome::Played);
    }
    // The folder is the other account's (its journal can be made there), the record root's.
    chown(folder.path().c_str(), 65534, 65534);
    chmod(path().c_str(), 0644);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        lock::LockRecord record = open();
        _exit(record.available() ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a read-only record was taken";
}

TEST_F(LockRecordTest, RowsOlderThanAYearAreDroppedAsItOpens) {
    {
        lock::LockRecord record = open();
        record.insert_play(1000, monday_nine, 1, "去年.txt"_gbk, lock::Outcome::Played);
        record.note(1000, monday_nine, lock::NoteKind::WrongPassword, 1);
    }
    lock::LockRecord record = open(monday_nine + 367 * 86400);
    record.insert_play(1000, monday_nine + 367 * 86400, 1, "今年.txt"_gbk, lock::Outcome::Played);
    const std::vector<lock::RecordRow> rows = record.rows_before(std::nullopt, 0, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rt::gbk_to_utf8(rows[0].name), "今年.txt");
    EXPECT_TRUE(record.latest_notes(std::nullopt, 10).empty());
}

// A program killed while an entry plays keeps every entry before it whole and that one up to
// its last count.
TEST_F(LockRecordTest, KillingTheProgramLosesAtMostTheLastCount) {
    std::int64_t awake_ms = 1'000'000;
    auto start = [&] {
        lock::LockConfig config;
        config.default_password = config.default_password_form = "907184";
        config.tally_account = 1000;
        const lock::LockClocks clocks{
            [&] {
                return lock::WallReading{monday_nine + (awake_ms - 1'000'000) / 1000, 0};
            },
            [&] { return awake_ms; }, [&] { return awake_ms; }, [] { return std::string("b"); }};
        return std::make_unique<lock::LockCore>(
            std::make_unique<lock::ProgramStore>(folder.native(), 1000, "907184",
                                                 [] { return monday_nine; }),
            lock::LockTime(clocks, false), config);
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto core = start();
        const lock::ConnectionId connection = core->open_connection(1000);
        core->ask(connection, "LANMEI-GUARD 2");
        core->ask(connection, "PLAY 1 " + lock::words_hex("一.txt"_gbk));
        awake_ms += 180'000;
        core->ask(connection, "PLAY 4 " + lock::words_hex("二.txt"_gbk));
        awake_ms += 120'000;
        core->ask(connection, "PLAY 5 " + lock::words_hex("三.txt"_gbk));
        awake_ms += 60'000;
        core->tick();
        awake_ms += 60'000;
        core->tick();
        awake_ms += 30'000; // not counted yet
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    lock::LockRecord record((folder.path() / "播放记录.db").string(), 1000,
                            [] { return monday_nine; });
    const std::vector<lock::RecordRow> rows = record.rows_before(std::nullopt, 0, 10);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].seconds, 180);
    EXPECT_EQ(rows[1].seconds, 120);
    EXPECT_EQ(rows[0].seconds, 120) << "the playing entry, up to its last count";
    EXPECT_EQ(rt::gbk_to_utf8(rows[0].name), "三.txt");
}

} // namespace
