// Request lines of the lock's protocol, as any account's client may send them: the core of the
// program's own home answers each on one of two connections (a child's, and a parent's that
// opens a session), with one line and never a crash. A password's hash (its own memory-hard
// cost) is left out.
#include "lock/lock_core.h"
#include "lock/program_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

namespace {

std::int64_t awake_ms = 1'000'000;

lock::LockCore& core() {
    static std::unique_ptr<lock::LockCore> made = [] {
        // A folder of the run's own (the fuzzing script points TMPDIR at a scratch folder).
        std::string folder = (std::filesystem::temp_directory_path() / "lock-fuzz-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        lock::LockConfig config;
        config.default_password = config.default_password_form = "907184";
        config.administrators_allowed = false;
        config.tally_account = 1000;
        const lock::LockClocks clocks{
            [] {
                return lock::WallReading{1'797'210'000 + awake_ms / 1000, 28800};
            },
            [] { return awake_ms; }, [] { return awake_ms; }, [] { return std::string("boot"); }};
        return std::make_unique<lock::LockCore>(
            std::make_unique<lock::ProgramStore>(folder, 1000, "907184",
                                                 [] { return std::int64_t{1'797'238'800}; }),
            lock::LockTime(clocks, false), config);
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lock::LockCore& lock = core();
    const lock::ConnectionId child = lock.open_connection(1000);
    const lock::ConnectionId parent = lock.open_connection(1001);
    lock.ask(child, "LANMEI-GUARD 2");
    lock.ask(parent, "LANMEI-GUARD 2");
    lock.ask(parent, "UNLOCK 393037313834");
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (int index = 0; !input.empty(); ++index) {
        const size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.starts_with("PASSWORD"))
            continue;
        awake_ms += 1000;
        const std::string reply = lock.ask(index % 2 ? parent : child, line);
        if (reply.empty() || reply.find('\n') != std::string::npos)
            std::abort();
    }
    lock.tick();
    lock.close_connection(child);
    lock.close_connection(parent);
    return 0;
}
