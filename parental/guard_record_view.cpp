/*
 * Turns questions about the guard's record into one-line requests through ask_guard and parses the
 * replies into plain values. ok_words strips the leading "OK", and the rest is cut at spaces and
 * commas or, for rows, decoded from hex and cut at newlines. An empty optional means no usable
 * answer (silence, a refusal or a malformed reply), which callers must keep apart from an empty
 * list, a true answer. Nothing is cached here, so each call asks again over the connection
 * guard_link keeps. account_name alone asks the system's user database instead.
 */
#include "guard_record_view.h"

#include "guard_link.h"
#include "runtime/text.h"

#include <charconv>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace parental {
namespace {

// Rows a request asks for: the guard's own bound on one reply.
constexpr int rows_a_page = 100;

// The whole text must be one decimal number: "-300" passes, while "", "12x", "+5" and a figure too
// large for 64 bits give none.
std::optional<std::int64_t> number_of(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Keeps empty parts, so the count is always the separators plus one: "a,,b" gives three parts and
// an empty text gives one empty part. Callers rely on this when they count fields. The parts are
// views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Tests whether an account was chosen, not its number, so account 0 is sent as "0" and not as
// "all".
std::string account_word(const AccountChoice& account) {
    return account ? std::to_string(*account) : "all";
}

// The words after "OK" of the guard's reply; none for any other reply.
std::optional<std::string> ok_words(const std::string& request) {
    const std::optional<std::string> reply = ask_guard(request);
    // The space in "OK " keeps a longer word that merely begins with OK from passing as success.
    if (!reply || (*reply != "OK" && !reply->starts_with("OK ")))
        return std::nullopt;
    // A bare "OK" becomes an empty string: success with nothing to tell, unlike none.
    return reply->size() > 3 ? reply->substr(3) : std::string();
}

// One page of rows, newest first; the rows the guard wrote as "id account start seconds
// category outcome name-hex" lines.
std::optional<std::vector<std::pair<std::int64_t, AccountEntry>>>
rows_page(const AccountChoice& account, std::int64_t before, int count) {
    const auto words = ok_words("ROWS " + account_word(account) + " " + std::to_string(before) +
                                " " + std::to_string(count));
    // The rows come as one hex word because their newlines would otherwise end the reply's line.
    // Each name inside is hex once more, so a space in it cannot add a field.
    const auto text = words ? from_guard_hex(*words) : std::nullopt;
    if (!text)
        return std::nullopt;
    std::vector<std::pair<std::int64_t, AccountEntry>> rows;
    for (std::string_view line : split(*text, '\n')) {
        // A newline after the last row leaves an empty last part, and a reply without rows is a
        // single empty part; neither is an error.
        if (line.empty())
            continue;
        const std::vector<std::string_view> fields = split(line, ' ');
        // One malformed row refuses the whole page, so a caller never takes a record with holes
        // for a complete one.
        if (fields.size() != 7)
            return std::nullopt;
        std::int64_t numbers[6];
        for (size_t i = 0; i < 6; ++i) {
            const auto number = number_of(fields[i]);
            if (!number)
                return std::nullopt;
            numbers[i] = *number;
        }
        const auto name = from_guard_hex(fields[6]);
        if (!name)
            return std::nullopt;
        // The numbers are id, account, start, seconds, category and outcome. The guard writes the
        // outcome before the name while PlayEntry holds it after, so this list must follow the
        // order of PlayEntry's members.
        PlayEntry entry{numbers[2], numbers[3], static_cast<int>(numbers[4]), *name,
                        static_cast<PlayOutcome>(numbers[5])};
        rows.push_back({numbers[0], {static_cast<std::uint32_t>(numbers[1]), std::move(entry)}});
    }
    return rows;
}

} // namespace

// Words that are not numbers from 0 up are passed over. A bare "OK" splits into one empty word and
// so gives an empty list.
std::optional<std::vector<std::uint32_t>> guard_accounts() {
    const auto words = ok_words("ACCOUNTS");
    if (!words)
        return std::nullopt;
    std::vector<std::uint32_t> accounts;
    for (std::string_view word : split(*words, ' '))
        if (const auto account = number_of(word); account && *account >= 0)
            accounts.push_back(static_cast<std::uint32_t>(*account));
    return accounts;
}

// Days are separated by spaces and a day's figures by commas. An unreadable figure counts as 0,
// but a wrong number of figures or days refuses the whole reply, since callers index the result by
// day and category without checking again.
std::optional<std::vector<std::vector<std::int64_t>>> guard_seconds_by_day(AccountChoice account,
                                                                           int days) {
    const auto words = ok_words("DAYS " + account_word(account) + " " + std::to_string(days));
    if (!words)
        return std::nullopt;
    std::vector<std::vector<std::int64_t>> by_day;
    for (std::string_view day : split(*words, ' ')) {
        std::vector<std::int64_t> seconds;
        for (std::string_view figure : split(day, ','))
            seconds.push_back(number_of(figure).value_or(0));
        if (seconds.size() != 17)
            return std::nullopt;
        by_day.push_back(std::move(seconds));
    }
    if (by_day.size() != static_cast<size_t>(days))
        return std::nullopt;
    return by_day;
}

// Gathers the rows in pages: a count of 250 asks for 100, 100 and then 50. A page that fails drops
// the rows already gathered, so the result is complete or none. A count of 0 asks nothing and
// returns an empty list.
std::optional<std::vector<AccountEntry>> guard_rows(AccountChoice account,
                                                    std::optional<int> count) {
    std::vector<AccountEntry> rows;
    std::int64_t before = 0;
    while (!count || static_cast<int>(rows.size()) < *count) {
        const int asked =
            count ? std::min(*count - static_cast<int>(rows.size()), rows_a_page) : rows_a_page;
        const auto page = rows_page(account, before, asked);
        if (!page)
            return std::nullopt;
        for (const auto& [id, row] : *page) {
            rows.push_back(row);
            // Pages run newest first, so after the loop this is the id of the oldest row so far,
            // and the next request continues from there.
            before = id;
        }
        // A page shorter than asked is the last one. Without a count, this is the loop's only way
        // to a finished list.
        if (static_cast<int>(page->size()) < asked || before <= 1)
            break;
    }
    return rows;
}

// Each note is "time,kind,amount". Unlike the rows, a note that cannot be read is left out and the
// others are kept.
std::optional<std::vector<RecordNote>> guard_notes(int count) {
    const auto words = ok_words("NOTES " + std::to_string(count));
    if (!words)
        return std::nullopt;
    std::vector<RecordNote> notes;
    for (std::string_view note : split(*words, ' ')) {
        const std::vector<std::string_view> fields = split(note, ',');
        if (fields.size() != 3)
            continue;
        const auto at = number_of(fields[0]), kind = number_of(fields[1]),
                   amount = number_of(fields[2]);
        if (at && kind && amount)
            notes.push_back({*at, static_cast<NoteKind>(*kind), *amount});
    }
    return notes;
}

// Two levels of none: no outer value means the guard gave no usable answer, while a SecondsLeft
// without seconds means no limit. The seconds may be negative, which the parents' page shows as
// time over the limit.
std::optional<SecondsLeft> guard_seconds_left(std::uint32_t account, int category) {
    const auto words = ok_words("LEFT " + std::to_string(account) + " " + std::to_string(category));
    if (!words)
        return std::nullopt;
    if (*words == "none")
        return SecondsLeft{};
    const auto seconds = number_of(*words);
    if (!seconds)
        return std::nullopt;
    return SecondsLeft{*seconds};
}

// The account comes last in this request but first in LEFT. Silence and any reply other than a
// bare "OK" both count as not granted.
bool guard_grant(std::uint32_t account, int category, int minutes) {
    return ask_guard("GRANT " + std::to_string(category) + " " + std::to_string(minutes) + " " +
                     std::to_string(account)) == std::optional<std::string>("OK");
}

std::string account_name(std::uint32_t account) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // The found name points into the buffer, so it is converted before returning. An unknown
    // account, or an entry too large for the buffer, falls through to the numbered name below.
    if (getpwuid_r(account, &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return rt::utf8_to_gbk(found->pw_name);
    return rt::utf8_to_gbk("账户") + std::to_string(account);
}

} // namespace parental
