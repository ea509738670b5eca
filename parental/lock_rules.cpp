/*
 * Decides from plain values whether play is allowed and how long it may go on, by turning times
 * into seconds of the day. seconds_until_end does not test the start or today's weekday, so it
 * means something only after play_allowed_at has said yes for the same moment.
 */
#include "lock_rules.h"

namespace parental {
namespace {
constexpr long long seconds_per_day = 86400;
}

double time_box_number(std::string_view text) {
    double value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits stops the loop at the tenth or so
        // significant one.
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

bool play_allowed_at(const PlayTimeSettings& settings, const rt::LocalDateTime& now) {
    const TimeWindow& t = settings.times;
    long long start = seconds_of_day(t.start_hour, t.start_minute, t.start_second);
    long long end = seconds_of_day(t.end_hour, t.end_minute, t.end_second);
    long long current = seconds_of_day(now.hour, now.minute, now.second);
    if (start > current || current > end)
        return false;
    // The remainder turns a weekday of 7 into index 0, Sunday.
    return settings.allowed_weekdays.at(static_cast<size_t>(now.weekday % 7));
}

std::optional<long long> seconds_until_end(const PlayTimeSettings& settings,
                                           const rt::LocalDateTime& now) {
    const TimeWindow& t = settings.times;
    const long long start = seconds_of_day(t.start_hour, t.start_minute, t.start_second);
    const long long end = seconds_of_day(t.end_hour, t.end_minute, t.end_second);
    const long long current = seconds_of_day(now.hour, now.minute, now.second);
    // With an end of 20:00:00 (72000) and now 19:59:00 (71940), 61 seconds remain.
    if (end < seconds_per_day)
        return end + 1 - current; // the end second itself is still allowed
    // The window runs to midnight: play goes on only into a ticked day whose window opens then.
    const bool tomorrow_ticked =
        settings.allowed_weekdays.at(static_cast<size_t>((now.weekday + 1) % 7));
    // A window opening even one second after midnight leaves a gap, so play then ends at midnight:
    // at 23:59:00 that is 86400 - 86340 = 60 seconds.
    if (tomorrow_ticked && start <= 0)
        return std::nullopt;
    return seconds_per_day - current;
}

} // namespace parental
