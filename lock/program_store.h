// The lock's state in the program's own folder, where no guard is installed: "peizi.ini" (the
// settings, and in its section "家长选项" the latest time seen, today's seconds and the run of
// wrong passwords) and "播放记录.db". Files of every earlier version load as they always did.
// All of it is within the child's reach: the guard takes it out of reach.
#pragma once

#include "lock_store.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lock {

class ProgramStore : public LockStore {
  public:
    // `folder` is the program's folder (native); `account` the one the program runs as; the
    // build's default password in its stored form holds where the file keeps none.
    ProgramStore(std::string folder, std::uint32_t account, std::string default_password_form,
                 std::function<std::int64_t()> now);

    LockSettings load_settings() override;
    bool settings_kept() override;
    bool save_settings(const LockSettings& settings) override;
    WrongTries load_tries() override;
    bool save_tries(const WrongTries& tries) override;
    std::optional<std::string> load_mark() override;
    std::vector<std::int64_t> kept_tally(std::int64_t day_start) override;
    bool save_time(const std::string& mark, const std::string& tally) override;
    bool settings_change_behind() const override { return true; }
    LockRecord& record() override { return record_; }

    std::string settings_path() const { return folder_ + "/peizi.ini"; }

  private:
    std::optional<std::string> read_settings_file() const;
    // Sets these keys of "家长选项" in the file, when it is there.
    bool set_options(const std::vector<std::pair<std::string, std::string>>& keys);

    std::string folder_;
    std::string default_password_form_;
    LockRecord record_;
};

} // namespace lock
