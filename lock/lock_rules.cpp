#include "lock_rules.h"

#include <algorithm>
#include <ctime>

namespace lock {

DateTime date_time_at(std::int64_t local_seconds) {
    const std::time_t as_utc = static_cast<std::time_t>(local_seconds);
    std::tm parts{};
    gmtime_r(&as_utc, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

std::int64_t day_start_of(std::int64_t local_seconds) {
    const std::int64_t day = local_seconds >= 0
                                 ? local_seconds / seconds_per_day
                                 : (local_seconds - seconds_per_day + 1) / seconds_per_day;
    return day * seconds_per_day;
}

double time_box_number(std::string_view text) {
    double value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value >= largest_time_box_number)
            return largest_time_box_number;
    }
    return value;
}

bool start_after_end(const TimeWindow& t) {
    if (t.start_hour != t.end_hour)
        return t.start_hour > t.end_hour;
    if (t.start_minute != t.end_minute)
        return t.start_minute > t.end_minute;
    return t.start_second > t.end_second;
}

long long seconds_of_day(double hour, double minute, double second) {
    return static_cast<long long>(hour * 3600 + minute * 60 + second);
}

namespace {

long long start_of(const TimeWindow& t) {
    return seconds_of_day(t.start_hour, t.start_minute, t.start_second);
}

long long end_of(const TimeWindow& t) {
    return seconds_of_day(t.end_hour, t.end_minute, t.end_second);
}

long long now_of(const DateTime& now) {
    return seconds_of_day(now.hour, now.minute, now.second);
}

} // namespace

bool play_allowed_at(const PlayTimeSettings& settings, const DateTime& now) {
    const long long current = now_of(now);
    if (start_of(settings.times) > current || current > end_of(settings.times))
        return false;
    return settings.allowed_weekdays.at(static_cast<size_t>(now.weekday % 7));
}

std::optional<long long> seconds_until_end(const PlayTimeSettings& settings, const DateTime& now) {
    const long long end = end_of(settings.times);
    const long long current = now_of(now);
    if (end < seconds_per_day)
        return end + 1 - current; // the end second itself is still allowed
    // The window runs to midnight: play goes on only into a ticked day whose window opens then.
    const bool tomorrow_ticked =
        settings.allowed_weekdays.at(static_cast<size_t>((now.weekday + 1) % 7));
    if (tomorrow_ticked && start_of(settings.times) <= 0)
        return std::nullopt;
    return seconds_per_day - current;
}

bool window_ended_today(const PlayTimeSettings& settings, const DateTime& now) {
    const long long end = end_of(settings.times);
    return now_of(now) > end && end < seconds_per_day &&
           settings.allowed_weekdays.at(static_cast<size_t>(now.weekday % 7));
}

long long open_minutes_on(const PlayTimeSettings& settings, const DateTime& date) {
    const long long start = start_of(settings.times);
    const long long end = std::min<long long>(end_of(settings.times), seconds_per_day);
    if (!settings.allowed_weekdays.at(static_cast<size_t>(date.weekday % 7)) || end < start)
        return 0;
    return (end - start) / 60;
}

} // namespace lock
