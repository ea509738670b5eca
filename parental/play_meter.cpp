#include "play_meter.h"

#include "lock/lock_words.h"
#include "lock_link.h"

namespace parental {
namespace {

struct MeteredEntry {
    int category = 0;
    std::string name;
    bool media = false;
    bool media_seen_playing = false;
    bool paused = false;
};

std::optional<MeteredEntry>& metered() {
    static std::optional<MeteredEntry> entry;
    return entry;
}

} // namespace

void start_meter(int category, std::string_view name, bool media) {
    MeteredEntry entry;
    entry.category = category;
    entry.name = std::string(name);
    entry.media = media;
    metered() = std::move(entry);
}

void end_meter() {
    if (!metered())
        return;
    metered().reset();
    ask_lock("STOP");
}

void meter_could_not_play() {
    if (!metered())
        return;
    metered().reset();
    ask_lock("STOP failed");
}

void meter_media_state(bool playing, bool paused, bool ended) {
    auto& entry = metered();
    if (!entry || !entry->media)
        return;
    if (playing) {
        if (entry->paused) {
            entry->paused = false;
            ask_lock("REPORT playing"); // the pause itself did not count
        }
        entry->media_seen_playing = true;
        return;
    }
    if (!entry->media_seen_playing)
        return; // still loading: it counts as shown
    if (paused && !ended) {
        if (!entry->paused) {
            entry->paused = true;
            ask_lock("REPORT paused");
        }
        return;
    }
    end_meter();
}

std::optional<MeterReport> report_to_lock(std::optional<std::int64_t> media_seconds_left) {
    const auto& entry = metered();
    if (!entry)
        return std::nullopt;
    std::string request = entry->paused ? "REPORT paused" : "REPORT playing";
    if (media_seconds_left && !entry->paused)
        request += " " + std::to_string(*media_seconds_left);
    std::optional<std::string> reply = ask_lock(request);
    if (reply == "NO none") {
        // The lock no longer knows the entry (a guard that started again): it is asked for
        // anew, and what it refuses stops.
        reply = ask_lock("PLAY " + std::to_string(entry->category) + " " +
                         lock::words_hex(entry->name));
        if (reply && reply->starts_with("NO "))
            reply = "STOP " + reply->substr(3);
    }
    return MeterReport{reply.has_value(), reply.value_or("")};
}

std::optional<int> metered_category() {
    if (!metered())
        return std::nullopt;
    return metered()->category;
}

bool meter_paused() {
    return metered() && metered()->paused;
}

bool meter_is_media() {
    return metered() && metered()->media;
}

void forget_meter() {
    metered().reset();
}

} // namespace parental
