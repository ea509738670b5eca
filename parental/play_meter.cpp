/*
 * Turns awake time into played seconds for at most one entry, kept in a function-local static.
 * Unless the entry is paused, a look by advance_meter adds the milliseconds since the previous
 * look to it and to the day tally, then writes whole seconds to its row. end_meter and a pause
 * take such a look first, so the last stretch is counted. The awake clock measures how long, and
 * play_moment_seconds decides which local day it belongs to.
 */
#include "play_meter.h"

#include "day_tally.h"
#include "play_clock.h"
#include "play_record.h"
#include "runtime/clock.h"

#include <string>

namespace parental {
namespace {

constexpr std::int64_t seconds_per_day = 86400;

struct MeteredEntry {
    std::int64_t row = 0;
    int category = 0;
    std::string name;
    std::int64_t day_start = 0; // local midnight of the day the row counts for
    std::int64_t counted_ms = 0;
    std::int64_t last_look_ms = 0; // rt::awake_ms(): sleep is not play
    std::int64_t written_seconds = 0;
    bool media = false;
    bool media_seen_playing = false;
    bool paused = false;
};

std::optional<MeteredEntry>& metered() {
    static std::optional<MeteredEntry> entry;
    return entry;
}

// Rounds down before 1970 too: -1 gives day -1 and so -86400, where plain division would give 0.
std::int64_t midnight_of(std::int64_t local_seconds) {
    const std::int64_t day = local_seconds >= 0
                                 ? local_seconds / seconds_per_day
                                 : (local_seconds - seconds_per_day + 1) / seconds_per_day;
    return day * seconds_per_day;
}

// Row 0 means the insert failed, so nothing is written. Milliseconds below a second stay in
// counted_ms: at 1999 the row gets 1, and one more makes it 2.
void write_counted(MeteredEntry& entry) {
    const std::int64_t seconds = entry.counted_ms / 1000;
    if (seconds != entry.written_seconds && entry.row != 0) {
        write_row_seconds(entry.row, seconds);
        entry.written_seconds = seconds;
    }
}

} // namespace

void advance_meter() {
    auto& entry = metered();
    if (!entry)
        return;
    const std::int64_t now_ms = rt::awake_ms();
    const std::int64_t elapsed_ms = std::max<std::int64_t>(now_ms - entry->last_look_ms, 0);
    entry->last_look_ms = now_ms;
    if (entry->paused)
        return;
    const std::int64_t now = play_moment_seconds();
    const std::int64_t today = midnight_of(now);
    if (today > entry->day_start) {
        // Across midnight: the seconds since it go to a row of the new day.
        const std::int64_t into_today_ms = std::min<std::int64_t>((now - today) * 1000, elapsed_ms);
        // Looks at 23:59:50 and 00:00:05 give 15000 ms: 5000 for today, 10000 for the old day. The
        // cap at elapsed_ms keeps the old day's share from going negative after a sleep or clock
        // jump.
        entry->counted_ms += elapsed_ms - into_today_ms;
        add_to_day_tally(entry->day_start, entry->category, elapsed_ms - into_today_ms);
        add_to_day_tally(today, entry->category, into_today_ms);
        write_counted(*entry);
        MeteredEntry next = *entry;
        next.row = insert_play_row(today, entry->category, entry->name, PlayOutcome::Played);
        next.day_start = today;
        next.counted_ms = into_today_ms;
        next.written_seconds = 0;
        *entry = next;
    } else {
        entry->counted_ms += elapsed_ms;
        add_to_day_tally(entry->day_start, entry->category, elapsed_ms);
    }
    write_counted(*entry);
}

void start_meter(int category, std::string_view name, bool media) {
    end_meter();
    const std::int64_t now = play_moment_seconds();
    MeteredEntry entry;
    entry.row = insert_play_row(now, category, name, PlayOutcome::Played);
    entry.category = category;
    entry.name = std::string(name);
    entry.day_start = midnight_of(now);
    entry.last_look_ms = rt::awake_ms();
    entry.media = media;
    metered() = std::move(entry);
}

void end_meter() {
    if (!metered())
        return;
    advance_meter();
    metered().reset();
}

void meter_could_not_play() {
    auto& entry = metered();
    if (!entry)
        return;
    if (entry->row != 0)
        write_row_outcome(entry->row, PlayOutcome::CouldNotPlay);
    // counted_ms covers only the current row's day, so taking it back leaves earlier days as they
    // were.
    add_to_day_tally(entry->day_start, entry->category, -entry->counted_ms);
    entry.reset();
}

void meter_media_state(bool playing, bool paused, bool ended) {
    auto& entry = metered();
    if (!entry || !entry->media)
        return;
    if (playing) {
        if (entry->paused) {
            entry->last_look_ms = rt::awake_ms(); // the pause itself did not count
            entry->paused = false;
        }
        entry->media_seen_playing = true;
        return;
    }
    if (!entry->media_seen_playing)
        return; // still loading: it counts as shown
    if (paused && !ended) {
        // Must come before paused is set, since advance_meter drops the time of a paused entry.
        advance_meter();
        entry->paused = true;
        return;
    }
    // Reached when stopped, or when ended is set even together with paused.
    end_meter();
}

std::optional<int> metered_category() {
    if (!metered())
        return std::nullopt;
    return metered()->category;
}

bool meter_paused() {
    return metered() && metered()->paused;
}

} // namespace parental
