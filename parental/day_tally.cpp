#include "day_tally.h"

#include "play_meter.h"
#include "play_record.h"
#include "play_time_state.h"
#include "runtime/ini.h"
#include "runtime/text.h"
#include "settings_file.h"

#include <algorithm>
#include <charconv>

namespace parental {
namespace {

using namespace rt::literals;

constexpr size_t category_slots = 17;
// The record is written at every count, the settings' copy of the tally every few minutes: a
// tally ahead of the record by more than this is no lag but a loss.
constexpr std::int64_t lag_allowed_seconds = 60;

bool read_number(std::string_view text, std::int64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// The day's tally: what the settings file kept for it, the first time this run counts it.
std::vector<std::int64_t>& tally_for(std::int64_t day_start) {
    std::optional<DayTally>& tally = play_time_state().day_tally;
    if (!tally || tally->day_start != day_start) {
        tally = DayTally{day_start, kept_day_tally(day_start)};
        for (std::int64_t& figure : tally->played_ms)
            figure *= 1000;
    }
    return tally->played_ms;
}

std::int64_t tally_seconds(std::int64_t day_start, size_t category) {
    return tally_for(day_start).at(category) / 1000;
}

} // namespace

void add_to_day_tally(std::int64_t day_start, int category, std::int64_t played_ms) {
    if (category >= 0 && static_cast<size_t>(category) < category_slots)
        tally_for(day_start)[static_cast<size_t>(category)] += played_ms;
}

std::string day_tally_key() {
    return "今日秒数"_gbk;
}

std::string take_day_tally(std::int64_t day_start) {
    // The meter's count alone: the record is not opened for it (a start that played nothing
    // leaves no record behind).
    advance_meter();
    std::string text = std::to_string(day_start) + ":";
    const std::vector<std::int64_t>& played_ms = tally_for(day_start);
    for (size_t category = 0; category < played_ms.size(); ++category)
        text += (category ? "," : "") + std::to_string(played_ms[category] / 1000);
    return text;
}

std::vector<std::int64_t> kept_day_tally(std::int64_t day_start) {
    std::vector<std::int64_t> none(category_slots, 0);
    const std::string text = rt::ini_read(settings_file_path(), "家长选项"_gbk, day_tally_key());
    const size_t colon = text.find(':');
    std::int64_t day = 0;
    if (colon == std::string::npos || !read_number(std::string_view(text).substr(0, colon), day) ||
        day != day_start)
        return none;
    std::vector<std::int64_t> figures;
    std::string_view rest = std::string_view(text).substr(colon + 1);
    while (figures.size() < category_slots) {
        const size_t comma = rest.find(',');
        std::int64_t value = 0;
        if (!read_number(rest.substr(0, comma), value))
            return none;
        figures.push_back(value);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return figures.size() == category_slots ? figures : none;
}

std::vector<std::int64_t> seconds_counted_today(std::int64_t day_start) {
    std::vector<std::int64_t> seconds = seconds_played_since(day_start);
    for (size_t category = 0; category < seconds.size() && category < category_slots; ++category)
        seconds[category] = std::max(seconds[category], tally_seconds(day_start, category));
    return seconds;
}

bool record_lost_today(std::int64_t day_start) {
    const std::vector<std::int64_t> recorded = seconds_played_since(day_start);
    for (size_t category = 0; category < recorded.size() && category < category_slots; ++category)
        if (tally_seconds(day_start, category) > recorded[category] + lag_allowed_seconds)
            return true;
    return false;
}

} // namespace parental
