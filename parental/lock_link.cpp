#include "lock_link.h"

#include "build_settings.h"
#include "default_password_hash.h"
#include "lock/lock_core.h"
#include "lock/program_store.h"
#include "net/gateway.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "runtime/local_socket.h"
#include "runtime/processes.h"
#include "runtime/text.h"

#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace parental {
namespace {

// A request waits this long: the guard answers from memory and its own small database.
constexpr int guard_answer_ms = 2000;
// A password it checks or stores takes a memory-hard hash, which a busy computer can stretch
// to seconds: the parent waits for it rather than being told the guard is not there.
constexpr int password_answer_ms = 20000;

const std::string greeting = "LANMEI-GUARD " + std::to_string(lock::protocol_version);

// The lock in this process, over the program's folder.
struct OwnLock {
    std::string folder; // the program folder it keeps its files in
    std::unique_ptr<lock::LockCore> core;
    lock::ConnectionId connection = 0;
};

struct LockLink {
    std::optional<std::string> marker_for_tests, socket_for_tests;
    std::optional<bool> guarded;
    std::unique_ptr<rt::LocalLineClient> guard;
    OwnLock own;
    bool answering = false;
};

LockLink& link() {
    static LockLink state;
    return state;
}

std::string socket_path() {
    return link().socket_for_tests.value_or(build_settings::guard_socket);
}

// Whether something listens on the guard's socket.
bool guard_socket_answers() {
    sockaddr_un address{};
    const std::string path = socket_path();
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answers =
        fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return answers;
}

bool decide_guarded() {
    struct stat marker {};
    return stat(link().marker_for_tests.value_or(build_settings::guard_marker).c_str(), &marker) ==
               0 ||
           guard_socket_answers() || !rt::in_system_user_namespace();
}

lock::LockClocks program_clocks() {
    return {[] {
                const rt::WallClock wall = rt::wall_clock_now();
                return lock::WallReading{wall.utc_seconds, wall.zone_offset_seconds};
            },
            [] { return rt::monotonic_ms(); }, [] { return rt::awake_ms(); },
            [] { return rt::boot_id(); }};
}

lock::LockCore& own_core() {
    OwnLock& own = link().own;
    const std::string folder = rt::native_path(rt::program_directory());
    // A program folder of its own (a test's next program) is another lock.
    if (own.core && own.folder != folder)
        own.core.reset();
    if (!own.core) {
        lock::LockConfig config;
        config.default_password = rt::utf8_to_gbk(build_settings::default_parental_password);
        config.default_password_form = build_settings::default_parental_password_hash;
        config.administrators_allowed = false;
        config.tally_account = rt::this_account();
        auto store = std::make_unique<lock::ProgramStore>(
            folder, rt::this_account(), config.default_password_form, [] {
                const rt::WallClock wall = rt::wall_clock_now();
                return wall.utc_seconds + wall.zone_offset_seconds;
            });
        own.folder = folder;
        own.core = std::make_unique<lock::LockCore>(
            std::move(store), lock::LockTime(program_clocks(), false), std::move(config));
        own.connection = own.core->open_connection(rt::this_account());
        own.core->ask(own.connection, greeting);
    }
    // The service's clock, read once at start-up, decides the date and time of day.
    const net::GatewayState& gateway = net::gateway_state();
    if (gateway.clock_read)
        own.core->time().set_service_clock(gateway.clock_seconds_at_read, gateway.clock_read_at_ms);
    return *own.core;
}

std::optional<std::string> ask_guard(std::string_view request) {
    LockLink& state = link();
    if (!state.guard)
        state.guard = std::make_unique<rt::LocalLineClient>(socket_path());
    if (!state.guard->connected() && state.guard->ask(greeting, guard_answer_ms) !=
                                         "OK " + std::to_string(lock::protocol_version)) {
        state.guard->disconnect();
        return std::nullopt;
    }
    const bool hashes = request.starts_with("UNLOCK ") || request.starts_with("PASSWORD ");
    return state.guard->ask(request, hashes ? password_answer_ms : guard_answer_ms);
}

} // namespace

bool lock_is_guard() {
    LockLink& state = link();
    if (!state.guarded)
        state.guarded = decide_guarded();
    return *state.guarded;
}

std::optional<std::string> ask_lock(std::string_view request) {
    LockLink& state = link();
    std::optional<std::string> reply;
    if (lock_is_guard()) {
        reply = ask_guard(request);
    } else {
        lock::LockCore& core = own_core();
        reply = core.ask(state.own.connection, request);
    }
    state.answering = reply.has_value();
    return reply;
}

bool lock_answering() {
    return link().answering;
}

void lock_tick() {
    if (!lock_is_guard())
        own_core().tick();
}

void close_lock() {
    LockLink& state = link();
    if (state.guard)
        state.guard->disconnect();
    if (state.own.core) {
        state.own.core->close_connection(state.own.connection);
        state.own.core->keep_time();
        state.own.core.reset();
    }
}

namespace testing {
void set_guard_paths(std::optional<std::string> marker, std::optional<std::string> socket) {
    close_lock();
    LockLink& state = link();
    state.marker_for_tests = std::move(marker);
    state.socket_for_tests = std::move(socket);
    state.guard.reset();
    state.guarded.reset();
    state.answering = false;
}
} // namespace testing

} // namespace parental
