#include "lock_homes.h"

#include "build_settings.h"
#include "default_password_hash.h"
#include "lock/lock_core.h"
#include "lock/program_store.h"
#include "runtime/text.h"
#include "support/stop_child.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace fs = std::filesystem;

void LockHome::pass(std::int64_t seconds) {
    clocks_.utc_seconds += seconds;
    clocks_.boot_ms += seconds * 1000;
    clocks_.awake_ms += seconds * 1000;
    clocks_moved();
}

void LockHome::sleep(std::int64_t seconds) {
    clocks_.utc_seconds += seconds;
    clocks_.boot_ms += seconds * 1000;
    clocks_moved();
}

namespace {

lock::LockConfig config_for(std::uint32_t tally_account) {
    lock::LockConfig config;
    config.default_password = rt::utf8_to_gbk(build_settings::default_parental_password);
    config.default_password_form = build_settings::default_parental_password_hash;
    config.administrators_allowed = false;
    config.tally_account = tally_account;
    return config;
}

// The program's own home: the core in this process, over a temp program folder.
class ProgramHome : public LockHome {
  public:
    explicit ProgramHome(const TestClocks& clocks) {
        clocks_ = clocks;
        start();
    }
    const char* name() const override { return "program"; }

    int connect(std::uint32_t account) override {
        const lock::ConnectionId id = core_->open_connection(account);
        core_->ask(id, "LANMEI-GUARD 2");
        connections_[next_] = id;
        return next_++;
    }
    void disconnect(int connection) override {
        core_->close_connection(connections_.at(connection));
        connections_.erase(connection);
    }
    std::string ask(int connection, const std::string& line) override {
        core_->tick();
        return core_->ask(connections_.at(connection), line);
    }
    void restart() override {
        core_.reset();
        connections_.clear();
        start();
    }
    fs::path record_path() const override { return folder_.path() / "播放记录.db"; }
    void move_childs_clock(std::int64_t seconds) override {
        clocks_.utc_seconds += seconds;
        clocks_moved();
    }

  private:
    void clocks_moved() override {}
    void start() {
        const lock::LockClocks clocks{
            [this] {
                return lock::WallReading{clocks_.utc_seconds, clocks_.zone_offset_seconds};
            },
            [this] { return clocks_.boot_ms; }, [this] { return clocks_.awake_ms; },
            [this] { return clocks_.boot_id; }};
        // The program's account: the one whose seconds the settings file keeps.
        auto store = std::make_unique<lock::ProgramStore>(
            folder_.native(), 61001, build_settings::default_parental_password_hash,
            [this] { return clocks_.utc_seconds + clocks_.zone_offset_seconds; });
        core_ = std::make_unique<lock::LockCore>(std::move(store), lock::LockTime(clocks, false),
                                                 config_for(61001));
    }

    TempDir folder_;
    std::unique_ptr<lock::LockCore> core_;
    std::map<int, lock::ConnectionId> connections_;
    int next_ = 1;
};

constexpr uid_t guard_user = 65534; // nobody
// The children's accounts share a group: the guard must tell them apart by their user ids.
constexpr gid_t children_group = 61000;

// The real guard program, as a user of its own, on the test's clocks.
class GuardHome : public LockHome {
  public:
    explicit GuardHome(const TestClocks& clocks) {
        clocks_ = clocks;
        // Every account may pass through the test's folder to the socket, as through /run.
        fs::permissions(folder_.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        for (const fs::path& made : {state(), run()}) {
            fs::create_directory(made);
            chown(made.c_str(), guard_user, guard_user);
        }
        chmod(state().c_str(), 0700);
        clocks_moved();
        start();
    }
    ~GuardHome() override {
        for (auto& [connection, fd] : connections_)
            close(fd);
        stop();
    }
    const char* name() const override { return "guard"; }

    int connect(std::uint32_t account) override {
        // The socket's credentials are those in effect when it connects.
        setegid(children_group);
        seteuid(account);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket_path().copy(address.sun_path, sizeof address.sun_path - 1);
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        seteuid(0);
        setegid(0);
        if (!connected) {
            close(fd);
            return -1;
        }
        connections_[next_] = fd;
        if (ask(next_, "LANMEI-GUARD 2") != "OK 2")
            return -1;
        return next_++;
    }
    void disconnect(int connection) override {
        const int fd = connections_.at(connection);
        // Half closed, then read to its end: the guard has seen it closed once it closes too.
        shutdown(fd, SHUT_WR);
        char c;
        pollfd watched{fd, POLLIN, 0};
        while (poll(&watched, 1, 5000) > 0 && recv(fd, &c, 1, 0) > 0) {
        }
        close(fd);
        connections_.erase(connection);
    }
    std::string ask(int connection, const std::string& line) override {
        const int fd = connections_.at(connection);
        const std::string sent = line + "\n";
        if (send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size()))
            return "closed";
        std::string reply;
        while (true) {
            pollfd watched{fd, POLLIN, 0};
            char c = 0;
            if (poll(&watched, 1, 10'000) <= 0)
                return "silent";
            if (recv(fd, &c, 1, 0) != 1)
                return "closed";
            if (c == '\n')
                return reply;
            reply += c;
        }
    }
    void restart() override {
        for (auto& [connection, fd] : connections_)
            close(fd);
        connections_.clear();
        stop();
        start();
    }
    fs::path record_path() const override { return state() / "record.db"; }
    void move_childs_clock(std::int64_t) override {} // the system's clock is not the child's

  private:
    fs::path state() const { return folder_.path() / "state"; }
    fs::path run() const { return folder_.path() / "run"; }
    std::string socket_path() const { return (run() / "guard.sock").string(); }
    fs::path clock_file() const { return folder_.path() / "clocks"; }

    void clocks_moved() override {
        const fs::path written = folder_.path() / "clocks.new";
        {
            std::ofstream file(written);
            file << clocks_.utc_seconds << " " << clocks_.zone_offset_seconds << " "
                 << clocks_.boot_ms << " " << clocks_.awake_ms << " " << clocks_.boot_id << "\n";
        }
        chmod(written.c_str(), 0644);
        fs::rename(written, clock_file());
    }
    void start() {
        guard_ = fork();
        if (guard_ == 0) {
            if (setgid(guard_user) != 0 || setuid(guard_user) != 0)
                _exit(100);
            execl(LANMEI_GUARD_WITH_TEST_CLOCK, "guard_with_test_clock", "--clock",
                  clock_file().c_str(), "--state", state().c_str(), "--socket",
                  socket_path().c_str(), static_cast<char*>(nullptr));
            _exit(101);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(socket_path()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void stop() {
        if (guard_ > 0)
            end_child(guard_, SIGTERM, std::chrono::seconds(5));
        guard_ = -1;
    }

    TempDir folder_;
    pid_t guard_ = -1;
    std::map<int, int> connections_;
    int next_ = 1;
};

} // namespace

std::unique_ptr<LockHome> make_program_home(const TestClocks& clocks) {
    return std::make_unique<ProgramHome>(clocks);
}

std::unique_ptr<LockHome> make_guard_home(const TestClocks& clocks) {
    if (geteuid() != 0)
        return nullptr;
    return std::make_unique<GuardHome>(clocks);
}

} // namespace testsupport
