#include "lock_time.h"

#include "lock_words.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <utility>
#include <vector>

namespace lock {
namespace {

std::int64_t clock_ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

LockClocks system_clocks() {
    return {
        [] {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            return WallReading{static_cast<std::int64_t>(now), static_cast<int>(local.tm_gmtoff)};
        },
        [] { return clock_ms(CLOCK_BOOTTIME); }, [] { return clock_ms(CLOCK_MONOTONIC); },
        [] {
            std::ifstream id("/proc/sys/kernel/random/boot_id");
            std::string line;
            std::getline(id, line);
            return line;
        }};
}

LockTime::LockTime(LockClocks clocks, bool believe_wall)
    : clocks_(std::move(clocks)), believe_wall_(believe_wall) {}

std::int64_t LockTime::counted_utc(const Anchor& anchor, std::int64_t now_ms) {
    return anchor.utc_seconds + (now_ms - anchor.boot_ms) / 1000;
}

std::int64_t LockTime::believed_utc(const WallReading& wall, std::int64_t now_ms) {
    if (believe_wall_)
        return wall.utc_seconds;
    const std::string boot = clocks_.boot_id();
    if (!anchor_ || anchor_->boot_id != boot)
        anchor_ = Anchor{wall.utc_seconds, now_ms, boot};
    const std::int64_t counted = counted_utc(*anchor_, now_ms);
    const std::int64_t off_by = wall.utc_seconds - counted;
    if (std::llabs(off_by) <= believed_drift_seconds) {
        jump_noted_ = false;
        return wall.utc_seconds;
    }
    if (!jump_noted_) {
        jump_noted_ = true;
        jump_ = ClockJump{counted + wall.zone_offset_seconds, off_by};
    }
    return counted;
}

void LockTime::take_mark(std::string_view mark) {
    if (believe_wall_)
        return;
    std::vector<std::string_view> fields;
    while (true) {
        const size_t comma = mark.find(',');
        fields.push_back(mark.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        mark.remove_prefix(comma + 1);
    }
    const WallReading wall = clocks_.wall();
    const std::int64_t now_ms = clocks_.boot_ms();
    const std::string boot = clocks_.boot_id();
    std::int64_t floor_utc = 0;
    if (fields.size() == 1) {
        // The first versions kept the local time alone: a floor, in this zone.
        const auto local = whole_number(fields[0]);
        if (!local || *local <= 0)
            return;
        floor_utc = *local - wall.zone_offset_seconds;
    } else {
        const auto utc = fields.size() == 4 ? whole_number(fields[0]) : std::nullopt;
        const auto mark_ms = fields.size() == 4 ? whole_number(fields[3]) : std::nullopt;
        if (!utc || *utc <= 0 || !mark_ms)
            return; // unreadable: the wall clock is believed as it stands
        // The boot clock never runs back within one boot: a reading behind the mark's is
        // another boot whatever its id says.
        if (!fields[2].empty() && fields[2] == boot && *mark_ms <= now_ms) {
            anchor_ = Anchor{*utc, *mark_ms, std::string(fields[2])};
            return;
        }
        floor_utc = *utc;
    }
    // Another boot: the time it saw is a floor for this one's count.
    const std::int64_t now_utc =
        anchor_ && anchor_->boot_id == boot ? counted_utc(*anchor_, now_ms) : wall.utc_seconds;
    if (floor_utc > now_utc || !anchor_)
        anchor_ = Anchor{std::max(now_utc, floor_utc), now_ms, boot};
}

std::string LockTime::mark() {
    const WallReading wall = clocks_.wall();
    const std::int64_t now_ms = clocks_.boot_ms();
    // The count, not the wall clock: a clock nudged within the drift and kept by a restart
    // would otherwise move the count a little further each time.
    const std::int64_t believed = believed_utc(wall, now_ms);
    const std::int64_t counted = anchor_ ? counted_utc(*anchor_, now_ms) : believed;
    const std::string boot = anchor_ ? anchor_->boot_id : clocks_.boot_id();
    return std::to_string(counted) + "," + std::to_string(wall.zone_offset_seconds) + "," + boot +
           "," + std::to_string(now_ms);
}

void LockTime::set_service_clock(std::int64_t local_seconds, std::int64_t boot_ms) {
    service_ = ServiceReading{local_seconds, boot_ms};
}

std::int64_t LockTime::local_seconds() {
    const WallReading wall = clocks_.wall();
    const std::int64_t now_ms = clocks_.boot_ms();
    const std::int64_t local = believed_utc(wall, now_ms) + wall.zone_offset_seconds;
    // With a service elsewhere, the child's clock decides neither the date nor the time of day.
    if (service_)
        return service_->local_seconds + (now_ms - service_->boot_ms) / 1000;
    return local;
}

std::optional<ClockJump> LockTime::take_jump() {
    return std::exchange(jump_, std::nullopt);
}

} // namespace lock
