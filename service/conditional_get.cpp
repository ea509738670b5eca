// ETag, Last-Modified and the 304 decision for the content files.
#include "conditional_get.h"

#include <cstdio>

namespace service {
namespace {

// Dates in HTTP use these English names whatever the locale, so they are kept here and indexed by
// tm_wday and tm_mon.
constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Whether a list of entity tags ("a", W/"b", or *) names `tag`; a weak tag matches its strong
// form, as the weak comparison GET uses allows.
bool tag_list_names(std::string_view list, std::string_view tag) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        // Without a comma the count is npos, which takes the rest of the list as the last item.
        // The list W/"a", "b" gives W/"a" first and "b" second.
        std::string_view item = trimmed(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (item == "*")
            return true;
        if (item.starts_with("W/"))
            item.remove_prefix(2);
        if (item == tag)
            return true;
    }
    return false;
}

} // namespace

FileValidators validators_of(std::uintmax_t size, std::int64_t modified_nanoseconds) {
    FileValidators validators;
    char tag[64];
    // Size and time are written in hexadecimal inside the quotes that belong to the tag: size 10
    // and time 16 give "a-10". A change in either gives another tag.
    std::snprintf(tag, sizeof tag, "\"%jx-%llx\"", size,
                  static_cast<unsigned long long>(modified_nanoseconds));
    validators.entity_tag = tag;
    // HTTP dates carry whole seconds, so the fraction is dropped here and the later comparison
    // with a client's date works on equal terms.
    validators.modified_seconds = static_cast<std::time_t>(modified_nanoseconds / 1000000000);
    std::tm utc{};
    gmtime_r(&validators.modified_seconds, &utc);
    char date[64];
    std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  weekdays[utc.tm_wday % 7], utc.tm_mday, months[utc.tm_mon % 12],
                  utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    validators.last_modified = date;
    return validators;
}

std::optional<std::time_t> parse_http_date(std::string_view text) {
    const std::string copy(trimmed(text));
    char weekday[4] = {}, month[4] = {}, zone[4] = {};
    std::tm utc{};
    int consumed = 0;
    // %n stores how far the text was read but is not counted, hence 8. Comparing it with the
    // length refuses anything that follows GMT.
    if (std::sscanf(copy.c_str(), "%3s, %d %3s %d %d:%d:%d %3s%n", weekday, &utc.tm_mday, month,
                    &utc.tm_year, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, zone, &consumed) != 8 ||
        static_cast<std::size_t>(consumed) != copy.size() || std::string_view(zone) != "GMT")
        return std::nullopt;
    utc.tm_mon = -1;
    for (int i = 0; i < 12; ++i)
        if (std::string_view(month) == months[i])
            utc.tm_mon = i;
    // A second of 60 is let through for leap seconds. An unknown month name has left tm_mon at -1
    // and fails here.
    if (utc.tm_mon < 0 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 ||
        utc.tm_min > 59 || utc.tm_sec > 60 || utc.tm_year < 1970)
        return std::nullopt;
    utc.tm_year -= 1900;
    // timegm reads the fields as UTC, where mktime would shift them by the local time zone.
    return timegm(&utc);
}

bool is_not_modified(std::string_view if_none_match, std::string_view if_modified_since,
                     const FileValidators& file) {
    // A tag list decides alone: when it does not match, the date is not consulted, even if it
    // would say unchanged.
    if (!trimmed(if_none_match).empty())
        return tag_list_names(if_none_match, file.entity_tag);
    if (trimmed(if_modified_since).empty())
        return false;
    std::optional<std::time_t> since = parse_http_date(if_modified_since);
    // An unreadable date counts as no condition, so the file is reported as modified. Equal times
    // count as not modified.
    return since && file.modified_seconds <= *since;
}

} // namespace service
