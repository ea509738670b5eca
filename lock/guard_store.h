// The lock's state in the guard's state folder, out of every child's reach: "settings" (one
// "word=value" a line: the settings, whether an administrator reset the password, the run of
// wrong passwords) and "record.db". The files of the guard's first version load as they were.
#pragma once

#include "lock_store.h"

#include <functional>
#include <string>

namespace lock {

class GuardStore : public LockStore {
  public:
    GuardStore(std::string state_dir, std::string default_password_form,
               std::function<std::int64_t()> now);

    LockSettings load_settings() override;
    bool settings_kept() override;
    bool save_settings(const LockSettings& settings) override;
    bool password_was_reset() override;
    bool set_password_was_reset(bool reset) override;
    WrongTries load_tries() override;
    bool save_tries(const WrongTries& tries) override;
    LockRecord& record() override { return record_; }

  private:
    struct Kept {
        LockSettings settings;
        bool password_was_reset = false;
        WrongTries tries;
    };
    Kept read() const;
    bool write(const Kept& kept);

    std::string state_dir_;
    std::string default_password_form_;
    LockRecord record_;
};

} // namespace lock
