#include "play_clock.h"

#include "day_tally.h"
#include "net/gateway.h"
#include "play_record.h"
#include "play_time_state.h"
#include "runtime/files.h"
#include "runtime/ini.h"
#include "runtime/text.h"
#include "settings_file.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

namespace parental {
namespace {

using namespace rt::literals;

constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int64_t mark_interval_ms = 5 * 60 * 1000;

std::int64_t day_of(std::int64_t seconds) {
    return seconds >= 0 ? seconds / seconds_per_day
                        : (seconds - seconds_per_day + 1) / seconds_per_day;
}

std::optional<std::int64_t> whole_number(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The anchor moved on to `now_ms`.
std::int64_t counted_utc(const ClockAnchor& anchor, std::int64_t now_ms) {
    return anchor.utc_seconds + (now_ms - anchor.boot_ms) / 1000;
}

ClockAnchor anchor_at(std::int64_t utc_seconds, std::int64_t now_ms) {
    return {utc_seconds, now_ms, rt::boot_id()};
}

struct StoredMark {
    std::int64_t utc_seconds = 0;
    std::optional<ClockAnchor> same_boot; // set when the mark can anchor this boot's count
};

// "utc,offset,boot id,monotonic ms"; the first versions kept local seconds alone.
std::optional<StoredMark> parse_mark(const std::string& text, std::int64_t now_ms) {
    std::vector<std::string_view> fields;
    std::string_view rest = text;
    while (true) {
        const size_t comma = rest.find(',');
        fields.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    if (fields.size() == 1) {
        const auto local = whole_number(fields[0]);
        if (!local || *local <= 0)
            return std::nullopt;
        return StoredMark{*local - rt::wall_clock_now().zone_offset_seconds, std::nullopt};
    }
    if (fields.size() != 4)
        return std::nullopt;
    const auto utc = whole_number(fields[0]);
    const auto boot_ms = whole_number(fields[3]);
    if (!utc || *utc <= 0 || !boot_ms)
        return std::nullopt;
    StoredMark mark{*utc, std::nullopt};
    // The monotonic clock never runs back within one boot: a reading behind the mark's is
    // another boot whatever its id says.
    if (!fields[2].empty() && fields[2] == rt::boot_id() && *boot_ms <= now_ms)
        mark.same_boot = ClockAnchor{*utc, *boot_ms, std::string(fields[2])};
    return mark;
}

// The computer's clock against the count: believed within the drift, else the count decides
// and the jump is noted once.
std::int64_t believed_utc(PlayTimeState& state, const rt::WallClock& wall, std::int64_t now_ms,
                          bool& believed) {
    if (!state.anchor || state.anchor->boot_id != rt::boot_id())
        state.anchor = anchor_at(wall.utc_seconds, now_ms);
    const std::int64_t counted = counted_utc(*state.anchor, now_ms);
    const std::int64_t off_by = wall.utc_seconds - counted;
    believed = std::llabs(off_by) <= believed_drift_seconds;
    if (believed) {
        state.jump_noted = false;
        return wall.utc_seconds;
    }
    if (!state.jump_noted) {
        state.jump_noted = true;
        note_clock_jump(counted + wall.zone_offset_seconds, off_by);
    }
    return counted;
}

} // namespace

std::string time_mark_section() {
    return "家长选项"_gbk;
}

std::string time_mark_key() {
    return "最近时间"_gbk;
}

PlayMoment play_moment() {
    PlayTimeState& state = play_time_state();
    const std::int64_t now_ms = rt::monotonic_ms();
    const rt::WallClock wall = rt::wall_clock_now();

    PlayMoment moment;
    const std::int64_t utc = believed_utc(state, wall, now_ms, moment.local_believed);
    std::int64_t local = utc + wall.zone_offset_seconds;

    // The service's clock, read once at start-up and moved on by the monotonic clock: with a
    // service elsewhere, the child's clock decides neither the date nor the time of day. (The
    // gateway's own copy also moves on with its timer; it is not added twice.)
    const net::GatewayState& gateway = net::gateway_state();
    if (gateway.clock_read) {
        local = gateway.clock_seconds_at_read + (now_ms - gateway.clock_read_at_ms) / 1000;
        moment.from_server = true;
    }
    moment.when = rt::date_time_at(local);
    return moment;
}

void keep_time_mark_fresh() {
    // Written down at a new day and every few minutes, not only at the end: a child who ends
    // the program by force and moves the clock back finds it kept all the same. A file without
    // a mark gets one at the first look.
    PlayTimeState& state = play_time_state();
    const std::int64_t now_ms = rt::monotonic_ms();
    const std::int64_t day = day_of(play_moment_seconds());
    if (!state.mark_written_ms || now_ms - *state.mark_written_ms >= mark_interval_ms ||
        day != state.mark_written_day)
        save_time_mark();
}

std::int64_t play_moment_seconds() {
    return rt::seconds_since_1970(play_moment().when);
}

std::string take_time_mark() {
    PlayTimeState& state = play_time_state();
    const std::int64_t now_ms = rt::monotonic_ms();
    const rt::WallClock wall = rt::wall_clock_now();
    bool believed = true;
    // The count, not the computer's clock: a clock nudged within the drift and kept by a
    // restart would otherwise move the count a little further each time.
    believed_utc(state, wall, now_ms, believed);
    const std::int64_t counted = counted_utc(*state.anchor, now_ms);
    return std::to_string(counted) + "," + std::to_string(wall.zone_offset_seconds) + "," +
           state.anchor->boot_id + "," + std::to_string(now_ms);
}

void load_time_mark() {
    const std::int64_t now_ms = rt::monotonic_ms();
    const std::optional<StoredMark> mark = parse_mark(
        rt::ini_read(settings_file_path(), time_mark_section(), time_mark_key()), now_ms);
    if (!mark)
        return; // none yet, or unreadable: the computer's clock is believed as it stands
    PlayTimeState& state = play_time_state();
    if (mark->same_boot) {
        // This boot's own count, kept by an earlier run: it goes on from there.
        state.anchor = *mark->same_boot;
        return;
    }
    // Another boot: the time it saw is a floor for this one's count.
    const std::int64_t now_utc = state.anchor && state.anchor->boot_id == rt::boot_id()
                                     ? counted_utc(*state.anchor, now_ms)
                                     : rt::wall_clock_now().utc_seconds;
    if (mark->utc_seconds > now_utc || !state.anchor)
        state.anchor = anchor_at(std::max(now_utc, mark->utc_seconds), now_ms);
}

void save_time_mark() {
    const std::string path = settings_file_path();
    if (!rt::file_exists(path))
        return;
    PlayTimeState& state = play_time_state();
    const std::int64_t local = play_moment_seconds();
    state.mark_written_ms = rt::monotonic_ms();
    state.mark_written_day = day_of(local);
    rt::ini_write_all(path, {{time_mark_section(), time_mark_key(), take_time_mark()},
                             {time_mark_section(), day_tally_key(),
                              take_day_tally(day_of(local) * seconds_per_day)}});
}

} // namespace parental
