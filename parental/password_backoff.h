// Wrong parental passwords in a row: after five the prompt waits 30 seconds, doubling with each
// further wrong try up to 15 minutes. Kept in the settings file across starts, and each wrong
// try is noted in the play record for the parent.
#pragma once

#include <cstdint>
#include <optional>

namespace parental {

inline constexpr int free_wrong_tries = 5;
inline constexpr std::int64_t first_wait_seconds = 30;
inline constexpr std::int64_t longest_wait_seconds = 15 * 60;

// Seconds the prompt still waits before it checks a password again; none when it need not.
std::optional<std::int64_t> password_wait_left();
// A wrong try: counted, noted, and the wait set once the free tries are spent.
void note_wrong_password_try();
// The right password ends the run of wrong tries.
void note_right_password();

} // namespace parental
