// The lock's two homes, driven the same way by a test: connections of accounts speaking the
// protocol, on clocks the test moves. The program's own home is a core in the test's process
// over a temp program folder; the guard's is the real guard program, run as a user of its own
// with its state in a temp folder, and spoken to over its socket by connections made with
// the accounts' real ids (which needs root).
#pragma once

#include "support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace testsupport {

// The clocks both homes run on: the wall clock, a boot clock that counts sleep and an awake
// clock that does not.
struct TestClocks {
    std::int64_t utc_seconds = 0;
    int zone_offset_seconds = 8 * 3600;
    std::int64_t boot_ms = 50'000'000;
    std::int64_t awake_ms = 40'000'000;
    std::string boot_id = "boot-1";
};

class LockHome {
  public:
    virtual ~LockHome() = default;
    virtual const char* name() const = 0;
    // A greeted connection of the account.
    virtual int connect(std::uint32_t account) = 0;
    // Closes it, once the lock has seen it closed.
    virtual void disconnect(int connection) = 0;
    virtual std::string ask(int connection, const std::string& line) = 0;
    // The lock starts again on what its folder keeps.
    virtual void restart() = 0;
    // Where its record lies.
    virtual std::filesystem::path record_path() const = 0;

    // Real time passes: every clock moves on.
    void pass(std::int64_t seconds);
    // The computer sleeps: the wall and boot clocks move on, the awake clock does not.
    void sleep(std::int64_t seconds);
    // The child moves the clock of the program's account; the guard's is not theirs to move.
    virtual void move_childs_clock(std::int64_t seconds) = 0;

  protected:
    // The clocks moved: the home takes them.
    virtual void clocks_moved() = 0;
    TestClocks clocks_;

    friend std::unique_ptr<LockHome> make_program_home(const TestClocks&);
    friend std::unique_ptr<LockHome> make_guard_home(const TestClocks&);
};

std::unique_ptr<LockHome> make_program_home(const TestClocks& clocks);
// None where the guard cannot run as a user of its own (not root).
std::unique_ptr<LockHome> make_guard_home(const TestClocks& clocks);

} // namespace testsupport
