// The guard's record as the parents' page reads it: which accounts played, their days, their
// rows page by page, the notes and the minutes left. Every question needs the session the
// panel's password opened; none answers while the guard is away or the session has ended.
#pragma once

#include "play_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parental {

// One account, or every account (none).
using AccountChoice = std::optional<std::uint32_t>;

struct AccountEntry {
    std::uint32_t account = 0;
    PlayEntry entry;
};

std::optional<std::vector<std::uint32_t>> guard_accounts();
// Seconds per category (0-16) for each of `days` days ending today by the guard's clock, oldest
// first.
std::optional<std::vector<std::vector<std::int64_t>>> guard_seconds_by_day(AccountChoice account,
                                                                           int days);
// The latest `count` rows, newest first; every row when `count` is none (an export).
std::optional<std::vector<AccountEntry>> guard_rows(AccountChoice account,
                                                    std::optional<int> count);
std::optional<std::vector<RecordNote>> guard_notes(int count);

// What the account may still play of the category today: seconds, or none for no limit.
struct SecondsLeft {
    std::optional<std::int64_t> seconds;
};
std::optional<SecondsLeft> guard_seconds_left(std::uint32_t account, int category);

// More minutes of a category today for one account; false when the guard did not take them.
bool guard_grant(std::uint32_t account, int category, int minutes);

// The account's login name (GBK) as the parent knows it, or its number.
std::string account_name(std::uint32_t account);

} // namespace parental
