/*
 * Keeps the run of wrong tries and the end of the wait as one settings value, which is read again
 * on every call, so nothing here lives in memory between calls. A wrong try lengthens the run and
 * may set the wait, the wait question compares that moment with the play clock, and a right
 * password clears both.
 */
#include "password_backoff.h"

#include "play_clock.h"
#include "play_record.h"
#include "runtime/files.h"
#include "runtime/ini.h"
#include "runtime/text.h"
#include "settings_file.h"

#include <algorithm>
#include <charconv>

namespace parental {
namespace {

using namespace rt::literals;

struct WrongTries {
    int in_a_row = 0;
    std::int64_t wait_until = 0; // local seconds since 1970 by the play clock
};

std::string tries_key() {
    return "密码错误"_gbk;
}

// "tries in a row,wait until".
WrongTries load_tries() {
    const std::string text = rt::ini_read(settings_file_path(), "家长选项"_gbk, tries_key());
    WrongTries tries;
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return tries;
    const char* first = text.data();
    std::from_chars(first, first + comma, tries.in_a_row);
    // A number that cannot be parsed leaves its field at the zero it started with, so a damaged
    // value reads as no tries or no wait.
    std::from_chars(first + comma + 1, first + text.size(), tries.wait_until);
    tries.in_a_row = std::max(tries.in_a_row, 0);
    return tries;
}

void save_tries(const WrongTries& tries) {
    if (!rt::file_exists(settings_file_path()))
        return;
    rt::ini_write(settings_file_path(), "家长选项"_gbk, tries_key(),
                  std::to_string(tries.in_a_row) + "," + std::to_string(tries.wait_until));
}

} // namespace

std::optional<std::int64_t> password_wait_left() {
    const WrongTries tries = load_tries();
    if (tries.in_a_row < free_wrong_tries)
        return std::nullopt;
    const std::int64_t left = tries.wait_until - play_moment_seconds();
    // A wait far longer than any this program sets was written by hand: the longest holds.
    if (left > longest_wait_seconds)
        return longest_wait_seconds;
    return left > 0 ? std::optional<std::int64_t>(left) : std::nullopt;
}

void note_wrong_password_try() {
    WrongTries tries = load_tries();
    const std::int64_t now = play_moment_seconds();
    tries.in_a_row = std::min(tries.in_a_row + 1, 1000);
    if (tries.in_a_row >= free_wrong_tries) {
        // The fifth wrong try gives 30 seconds, the sixth 60, and the tenth 30 << 5 = 960, cut to
        // 900. Capping the doublings at 10 keeps the shift small for long runs.
        const int doublings = std::min(tries.in_a_row - free_wrong_tries, 10);
        tries.wait_until = now + std::min(first_wait_seconds << doublings, longest_wait_seconds);
    }
    save_tries(tries);
    note_wrong_password(now, tries.in_a_row);
}

void note_right_password() {
    // With no run to end, the settings file is left unwritten.
    if (load_tries().in_a_row != 0)
        save_tries({});
}

} // namespace parental
