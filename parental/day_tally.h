// Today's seconds per category, counted by the meter beside the play record and kept with the
// settings: a record that lost today's rows (deleted, replaced, or set back) is noticed, and
// the larger figure counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parental {

// The key in "家长选项" (GBK).
std::string day_tally_key();
// The meter counted `played_ms` more for a category on the day starting at `day_start`.
void add_to_day_tally(std::int64_t day_start, int category, std::int64_t played_ms);
// "day start:seconds of category 0,...,seconds of category 16" for the day starting at
// `day_start`, as the meter counted them (up to now).
std::string take_day_tally(std::int64_t day_start);
// What the settings file keeps for the day starting at `day_start`: 17 figures, all 0 when it
// keeps another day or nothing readable.
std::vector<std::int64_t> kept_day_tally(std::int64_t day_start);

// Today's seconds per category (0-16): the record's, or the settings' where they are larger.
std::vector<std::int64_t> seconds_counted_today(std::int64_t day_start);
// Whether the record holds less for today than the settings kept: it was changed behind the
// program's back.
bool record_lost_today(std::int64_t day_start);

} // namespace parental
