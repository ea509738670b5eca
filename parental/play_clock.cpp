#include "play_clock.h"

#include "net/gateway.h"
#include "play_time_state.h"
#include "runtime/files.h"
#include "runtime/ini.h"
#include "runtime/text.h"
#include "settings_file.h"

#include <algorithm>
#include <charconv>

namespace parental {
namespace {

using namespace rt::literals;

constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int64_t mark_interval_seconds = 5 * 60;

std::int64_t day_of(std::int64_t seconds) {
    return seconds >= 0 ? seconds / seconds_per_day
                        : (seconds - seconds_per_day + 1) / seconds_per_day;
}

// The latest believed moment, advanced by the monotonic clock since it was seen.
std::int64_t reference_now(const PlayTimeState& state, std::int64_t now_ms) {
    return state.reference_seconds + (now_ms - state.reference_ms) / 1000;
}

void believe(PlayTimeState& state, std::int64_t seconds, std::int64_t now_ms) {
    state.has_reference = true;
    state.reference_seconds = seconds;
    state.reference_ms = now_ms;
}

} // namespace

std::string time_mark_section() {
    return "家长选项"_gbk;
}

std::string time_mark_key() {
    return "最近时间"_gbk;
}

std::string take_time_mark() {
    PlayTimeState& state = play_time_state();
    const std::int64_t now_ms = rt::monotonic_ms();
    const std::int64_t local = rt::seconds_since_1970(rt::local_now());
    const std::int64_t seen =
        state.has_reference ? std::max(reference_now(state, now_ms), local) : local;
    state.saved_seconds = seen;
    return std::to_string(seen);
}

void load_time_mark() {
    const std::string text =
        rt::ini_read(settings_file_path(), time_mark_section(), time_mark_key());
    std::int64_t mark = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mark);
    if (error != std::errc() || end != text.data() + text.size() || mark <= 0)
        return; // none yet, or unreadable: the computer's clock is believed as it stands
    PlayTimeState& state = play_time_state();
    const std::int64_t now_ms = rt::monotonic_ms();
    if (!state.has_reference || mark > reference_now(state, now_ms))
        believe(state, mark, now_ms);
    state.saved_seconds = mark;
}

void save_time_mark() {
    const std::string path = settings_file_path();
    if (!rt::file_exists(path))
        return;
    rt::ini_write(path, time_mark_section(), time_mark_key(), take_time_mark());
}

PlayMoment play_moment() {
    PlayTimeState& state = play_time_state();
    const std::int64_t now_ms = rt::monotonic_ms();
    const std::int64_t local = rt::seconds_since_1970(rt::local_now());
    if (!state.has_reference)
        believe(state, local, now_ms);
    const std::int64_t floor = reference_now(state, now_ms);

    PlayMoment moment;
    moment.local_believed = local >= floor - believed_drift_seconds;
    const std::int64_t trusted = moment.local_believed ? local : floor;
    if (local > floor)
        believe(state, local, now_ms);
    moment.when = rt::date_time_at(trusted);

    // The service's clock, read once at start-up and advanced by the monotonic clock: with a
    // service elsewhere, a child's clock no longer decides the time of day. (The gateway's own
    // copy also moves on with its timer; it is not added twice.)
    const net::GatewayState& gateway = net::gateway_state();
    if (gateway.clock_read) {
        const std::int64_t server =
            gateway.clock_seconds_at_read + (now_ms - gateway.clock_read_at_ms) / 1000;
        const std::int64_t of_day = server - day_of(server) * seconds_per_day;
        moment.when.hour = static_cast<int>(of_day / 3600);
        moment.when.minute = static_cast<int>(of_day / 60 % 60);
        moment.when.second = static_cast<int>(of_day % 60);
        moment.from_server = true;
    }

    // Written down at a new day and every few minutes, not only at the end: a child who
    // ends the program by force and moves the clock back finds it kept all the same.
    if (state.saved_seconds && (day_of(trusted) != day_of(*state.saved_seconds) ||
                                trusted - *state.saved_seconds >= mark_interval_seconds))
        save_time_mark();
    return moment;
}

} // namespace parental
