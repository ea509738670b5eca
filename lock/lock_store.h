// Where a home of the lock keeps its state across requests and restarts: the settings, the
// run of wrong passwords, the record and, where the clock is the child's, the latest time seen
// and today's seconds. Two homes: the program's own folder (program_store.h) and the guard's
// state folder (guard_store.h).
#pragma once

#include "lock_record.h"
#include "lock_settings.h"
#include "password_backoff.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lock {

class LockStore {
  public:
    virtual ~LockStore() = default;

    // The settings as kept, and whether any were (a first start has none).
    virtual LockSettings load_settings() = 0;
    virtual bool settings_kept() = 0;
    // Writes them as they stand.
    virtual bool save_settings(const LockSettings& settings) = 0;

    // Whether an administrator set the default password again since the parent chose one.
    virtual bool password_was_reset() { return false; }
    virtual bool set_password_was_reset(bool) { return true; }

    virtual WrongTries load_tries() = 0;
    virtual bool save_tries(const WrongTries& tries) = 0;

    // The latest time seen as a run before kept it, for a home whose clock the child can move;
    // none where the system's clock is believed.
    virtual std::optional<std::string> load_mark() { return std::nullopt; }
    // Today's seconds per category (0-16) as kept beside the settings for the day starting at
    // `day_start`: a record that lost them behind the lock's back gives no fresh budget. All 0
    // where none are kept.
    virtual std::vector<std::int64_t> kept_tally(std::int64_t) {
        return std::vector<std::int64_t>(category_slots, 0);
    }
    // Keeps the latest time seen and the day's tally ("day start:17 figures"); false where
    // nothing was written.
    virtual bool save_time(const std::string&, const std::string&) { return true; }
    // Whether the settings may change behind the lock (a file in the child's folder): each
    // unlock then takes them afresh, as the parent sees them.
    virtual bool settings_change_behind() const { return false; }

    virtual LockRecord& record() = 0;
};

} // namespace lock
