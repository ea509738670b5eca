// The guard as the system runs it: a process of its own user, its state in a folder only it may
// enter, and clients of other accounts (the children) on its socket, some of them hostile.
#include "support/stop_child.h"
#include "support/temp_dir.h"

#include "lock/lock_settings.h"
#include "lock/lock_words.h"
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uid_t guard_uid = 65534; // nobody
constexpr uid_t first_child = 61001;
constexpr uid_t second_child = 61002;

std::string hex(std::string_view bytes) {
    return lock::words_hex(bytes);
}

// One connection to the guard's socket.
class Client {
  public:
    explicit Client(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Client() {
        if (fd_ >= 0)
            close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool send_bytes(std::string_view bytes) {
        return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(bytes.size());
    }
    // The reply line, "closed" when the guard closed the connection, "silent" after the wait.
    std::string reply(int wait_ms = 5000) {
        std::string line;
        while (true) {
            pollfd watched{fd_, POLLIN, 0};
            if (poll(&watched, 1, wait_ms) <= 0)
                return "silent";
            char c = 0;
            if (recv(fd_, &c, 1, 0) != 1)
                return line.empty() ? "closed" : line;
            if (c == '\n')
                return line;
            line += c;
        }
    }
    std::string ask(const std::string& line) {
        return send_bytes(line + "\n") ? reply() : "closed";
    }

  private:
    int fd_ = -1;
};

// Runs `body` in a child process of the account `uid`; its exit code.
int as_account(uid_t uid, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(uid) != 0 || setuid(uid) != 0)
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

class GuardServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "accounts can be switched only as root";
        // Every account may pass through the test's folder to the socket, as through /run.
        fs::permissions(folder.path(),
                        fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        fs::create_directory(state());
        fs::create_directory(run());
        chown(state().c_str(), guard_uid, guard_uid);
        chmod(state().c_str(), 0700);
        chown(run().c_str(), guard_uid, guard_uid);
        guard = fork();
        if (guard == 0) {
            if (setgid(guard_uid) != 0 || setuid(guard_uid) != 0)
                _exit(100);
            execl(LANMEI_GUARD_PROGRAM, "lanmei-guard", "--state", state().c_str(), "--socket",
                  socket_path().c_str(), static_cast<char*>(nullptr));
            _exit(101);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(socket_path()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(socket_path())) << "the guard did not listen";
    }
    void TearDown() override {
        if (guard > 0)
            testsupport::end_child(guard, SIGTERM, std::chrono::seconds(5));
    }

    fs::path state() const { return folder.path() / "state"; }
    fs::path run() const { return folder.path() / "run"; }
    std::string socket_path() const { return (run() / "guard.sock").string(); }
    // A greeted client's reply to one request, made from the account `uid`.
    int ask_as(uid_t uid, const std::string& request, const std::string& expected) {
        return as_account(uid, [&] {
            Client client(socket_path());
            if (client.ask("LANMEI-GUARD 2") != "OK 2")
                return 1;
            return client.ask(request) == expected ? 0 : 2;
        });
    }

    testsupport::TempDir folder;
    pid_t guard = -1;
};

// The state folder is the guard's alone: a child's account can neither read nor change it.
TEST_F(GuardServiceTest, AChildsAccountCannotReadOrWriteTheGuardsState) {
    ASSERT_EQ(ask_as(first_child, "PLAY 1 " + hex("小熊.txt"), "OK -1 1"), 0);
    const int tried = as_account(first_child, [&] {
        int failures = 0;
        for (const char* name : {"settings", "record.db", "record.db-wal"})
            failures += open((state() / name).c_str(), O_RDONLY) < 0 && errno == EACCES;
        failures += open((state() / "new").c_str(), O_WRONLY | O_CREAT, 0600) < 0;
        failures += unlink((state() / "record.db").c_str()) != 0;
        return failures;
    });
    EXPECT_EQ(tried, 5) << "reads, a write or a removal went through";
}

// Accounts are told apart by the socket's credentials: each child's plays are its own.
TEST_F(GuardServiceTest, EachAccountIsKnownByItsCredentialsNotItsWords) {
    ASSERT_EQ(ask_as(first_child, "PLAY 1 " + hex("一.txt"), "OK -1 1"), 0);
    ASSERT_EQ(ask_as(second_child, "PLAY 4 " + hex("二.txt"), "OK -1 4"), 0);
    ASSERT_EQ(ask_as(second_child, "PLAY 5 " + hex("三.txt"), "OK -1 5"), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((state() / "record.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT account, COUNT(*) FROM plays GROUP BY account ORDER BY account;",
                       -1, &rows, nullptr);
    std::vector<std::pair<std::int64_t, std::int64_t>> counted;
    while (sqlite3_step(rows) == SQLITE_ROW)
        counted.emplace_back(sqlite3_column_int64(rows, 0), sqlite3_column_int64(rows, 1));
    sqlite3_finalize(rows);
    sqlite3_close(db);
    EXPECT_EQ(counted, (std::vector<std::pair<std::int64_t, std::int64_t>>{{first_child, 1},
                                                                           {second_child, 2}}));
}

// Nothing changes without the password: a child's account is refused, and a child's guesses
// make it wait.
TEST_F(GuardServiceTest, SettingsChangeOnlyBehindThePassword) {
    EXPECT_EQ(ask_as(first_child, "SAVE " + hex("open.1=0\n"), "NO locked"), 0);
    const int waited = as_account(first_child, [&] {
        Client client(socket_path());
        client.ask("LANMEI-GUARD 2");
        for (int attempt = 0; attempt < 5; ++attempt)
            if (client.ask("UNLOCK " + hex(std::to_string(attempt))) != "NO wrong")
                return 1;
        return client.ask("UNLOCK " + hex("907184")) == "WAIT 30" ? 0 : 2;
    });
    EXPECT_EQ(waited, 0);
}

// Hostile clients are refused or dropped, and every other client is still served.
TEST_F(GuardServiceTest, HostileClientsLeaveTheOthersServed) {
    // Garbage and a line a megabyte long.
    {
        Client garbage(socket_path());
        EXPECT_EQ(garbage.ask(std::string("\x00\xff\x01 nonsense", 13)), "NO version 2");
        Client huge(socket_path());
        huge.send_bytes(std::string(1 << 20, 'A'));
        EXPECT_EQ(huge.reply(), "closed");
    }
    // A thousand connections from one account: past its share they are refused at once.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
    std::vector<std::unique_ptr<Client>> crowd;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        crowd.push_back(std::make_unique<Client>(socket_path()));
        if (i >= 16 && crowd.back()->reply(200) == "NO busy")
            ++refused;
    }
    EXPECT_GE(refused, 900) << "the crowd was let in";
    EXPECT_EQ(ask_as(first_child, "PLAY 1 " + hex("小熊.txt"), "OK -1 1"), 0)
        << "another account was not served beside the crowd";
    crowd.clear();
    // The guard counts the crowd's closed connections off as its loop notices them: until a
    // new connection of this account is greeted, the account's share may still look full.
    bool greeted = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !greeted && std::chrono::steady_clock::now() < deadline;)
        greeted = Client(socket_path()).ask("LANMEI-GUARD 2") == "OK 2";
    ASSERT_TRUE(greeted) << "the crowd's connections were never counted off";

    // A sender that dribbles half a line is dropped; the others are served meanwhile.
    Client slow(socket_path());
    slow.send_bytes("LANMEI-GU");
    Client prompt(socket_path());
    EXPECT_EQ(prompt.ask("LANMEI-GUARD 2"), "OK 2");
    EXPECT_EQ(slow.reply(8000), "closed");
}

// An administrator's command line as root reaches the running guard: a reset that the guard
// keeps (not only its file), and a family's settings handed over with today's seconds.
int run_guard_command(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(LANMEI_GUARD_PROGRAM)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        execv(LANMEI_GUARD_PROGRAM, argv.data());
        _exit(101);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST_F(GuardServiceTest, AnAdministratorsResetAndImportReachTheRunningGuard) {
    Client parent(socket_path());
    ASSERT_EQ(parent.ask("LANMEI-GUARD 2"), "OK 2");
    ASSERT_EQ(parent.ask("UNLOCK " + hex("907184")), "OK");
    ASSERT_EQ(parent.ask("PASSWORD " + hex("246810")), "OK");
    ASSERT_EQ(run_guard_command(
                  {"--reset-password", "--state", state().string(), "--socket", socket_path()}),
              0);
    EXPECT_EQ(parent.ask("UNLOCK " + hex("246810")), "NO wrong") << "the old password held";
    EXPECT_EQ(parent.ask("UNLOCK " + hex("907184")), "OK reset");

    // The family's settings file, with what the child played today before the guard was there.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::int64_t today = (now + local.tm_gmtoff) / 86400 * 86400;
    std::string ini = rt::ini_set_in("", lock::ini_entries(lock::LockSettings("907184")));
    // Hand-edited: blanks around a section's name and a key.
    auto edit = [&ini](const char* utf8_from, const char* utf8_to) {
        const std::string from = rt::utf8_to_gbk(utf8_from);
        ini.replace(ini.find(from), from.size(), rt::utf8_to_gbk(utf8_to));
    };
    edit("[开放目录]\r\n1=真\r\n2=真", "[开放目录] \r\n1=真\r\n 2 =假");
    edit("每日总分钟=0", "每日总分钟 =30");
    ini += rt::utf8_to_gbk("今日秒数=") + std::to_string(today) +
           ":0,300,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    const fs::path file = folder.path() / "peizi.ini";
    testsupport::write_bytes(file, ini);
    ASSERT_EQ(
        run_guard_command({"--import", file.string(), "--account", std::to_string(first_child),
                           "--state", state().string(), "--socket", socket_path()}),
        0);
    EXPECT_EQ(ask_as(first_child, "PLAY 2 " + hex("守株待兔.txt"), "NO closed"), 0)
        << "the hand-edited blanks around the section and the key";
    EXPECT_EQ(ask_as(first_child, "PLAY 1 " + hex("小熊.txt"), "OK 1500 1"), 0)
        << "thirty minutes a day, five of them played before the install";
    EXPECT_EQ(ask_as(second_child, "PLAY 1 " + hex("小熊.txt"), "OK 1800 1"), 0);
    // A child's account may neither.
    EXPECT_EQ(ask_as(first_child, "RESET-PASSWORD", "NO refused"), 0);
    EXPECT_EQ(ask_as(first_child, "IMPORT 0 " + hex("[开放目录]\r\n1=真\r\n"), "NO refused"), 0);
}

// A password's hash takes tens of milliseconds: meanwhile the guard answers every other client.
TEST_F(GuardServiceTest, OtherClientsAreAnsweredWhileAPasswordIsHashed) {
    Client parent(socket_path());
    ASSERT_EQ(parent.ask("LANMEI-GUARD 2"), "OK 2");
    ASSERT_EQ(parent.ask("UNLOCK " + hex("907184")), "OK");
    ASSERT_EQ(parent.ask("PASSWORD " + hex("246810")), "OK");
    Client other(socket_path());
    ASSERT_EQ(other.ask("LANMEI-GUARD 2"), "OK 2");
    ASSERT_TRUE(parent.send_bytes("UNLOCK " + hex("246810") + "\n"));
    int answered_meanwhile = 0;
    for (int request = 0; request < 20; ++request) {
        ASSERT_EQ(other.ask("TODAY").substr(0, 3), "OK ");
        pollfd hashed{parent.fd(), POLLIN, 0};
        if (poll(&hashed, 1, 0) > 0)
            break;
        ++answered_meanwhile;
    }
    EXPECT_GE(answered_meanwhile, 1) << "the hash held every other client";
    EXPECT_EQ(parent.reply(), "OK");
}

} // namespace
