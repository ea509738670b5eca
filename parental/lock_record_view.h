// The lock's record as the parents' page reads it: which accounts played, their days, their
// rows page by page, the notes, today's seconds and what is left. Every question but today's
// needs the session the panel's password opened; none answers while the lock is away or the
// session has ended.
#pragma once

#include "lock/lock_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parental {

using AccountChoice = lock::AccountChoice;

std::optional<std::vector<std::uint32_t>> lock_accounts();
// Seconds per category (0-16) for each of `days` days ending today by the lock's clock, oldest
// first.
std::optional<std::vector<std::vector<std::int64_t>>> lock_seconds_by_day(AccountChoice account,
                                                                          int days);
// The latest `count` rows, newest first; every row when `count` is none (an export).
std::optional<std::vector<lock::RecordRow>> lock_rows(AccountChoice account,
                                                      std::optional<int> count);
std::optional<std::vector<lock::RecordNote>> lock_notes(int count);

// Today by the lock's clock: the local seconds of its midnight, and this account's seconds per
// category (0-16).
struct LockToday {
    std::int64_t day_start = 0;
    std::vector<std::int64_t> seconds;
};
std::optional<LockToday> lock_today();

// What the account may still play of the category today: seconds, or none for no limit.
struct SecondsLeft {
    std::optional<std::int64_t> seconds;
};
std::optional<SecondsLeft> lock_seconds_left(std::uint32_t account, int category);

// More minutes of a category today for one account; false when the lock did not take them.
bool lock_grant(std::uint32_t account, int category, int minutes);

// Whether the record is kept ("kept"), cannot be ("unavailable"), or lost what was counted
// behind the lock's back ("changed"); none when the lock does not answer.
std::optional<std::string> lock_record_state();

// The account's login name (GBK) as the parent knows it, or its number.
std::string account_name(std::uint32_t account);

} // namespace parental
