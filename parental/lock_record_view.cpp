#include "lock_record_view.h"

#include "lock/lock_words.h"
#include "lock_link.h"
#include "runtime/text.h"

#include <pwd.h>

namespace parental {
namespace {

// Rows a request asks for: the lock's own bound on one reply.
constexpr int rows_a_page = 100;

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

std::string account_word(const AccountChoice& account) {
    return account ? std::to_string(*account) : "all";
}

// The words after "OK" of the lock's reply; none for any other reply.
std::optional<std::string> ok_words(const std::string& request) {
    const std::optional<std::string> reply = ask_lock(request);
    if (!reply || (*reply != "OK" && !reply->starts_with("OK ")))
        return std::nullopt;
    return reply->size() > 3 ? reply->substr(3) : std::string();
}

std::optional<std::vector<std::int64_t>> figures_of(std::string_view text) {
    std::vector<std::int64_t> seconds;
    for (std::string_view figure : split(text, ','))
        seconds.push_back(lock::whole_number(figure).value_or(0));
    if (seconds.size() != static_cast<size_t>(lock::category_slots))
        return std::nullopt;
    return seconds;
}

// One page of rows, newest first, as the lock writes them: "id account start seconds category
// outcome name-hex" lines.
std::optional<std::vector<lock::RecordRow>> rows_page(const AccountChoice& account,
                                                      std::int64_t before, int count) {
    const auto words = ok_words("ROWS " + account_word(account) + " " + std::to_string(before) +
                                " " + std::to_string(count));
    const auto text = words ? lock::from_words_hex(*words) : std::nullopt;
    if (!text)
        return std::nullopt;
    std::vector<lock::RecordRow> rows;
    for (std::string_view line : split(*text, '\n')) {
        if (line.empty())
            continue;
        const std::vector<std::string_view> fields = split(line, ' ');
        if (fields.size() != 7)
            return std::nullopt;
        std::int64_t numbers[6];
        for (size_t i = 0; i < 6; ++i) {
            const auto number = lock::whole_number(fields[i]);
            if (!number)
                return std::nullopt;
            numbers[i] = *number;
        }
        const auto name = lock::from_words_hex(fields[6]);
        if (!name)
            return std::nullopt;
        rows.push_back({numbers[0], static_cast<std::uint32_t>(numbers[1]), numbers[2], numbers[3],
                        static_cast<int>(numbers[4]), static_cast<lock::Outcome>(numbers[5]),
                        *name});
    }
    return rows;
}

} // namespace

std::optional<std::vector<std::uint32_t>> lock_accounts() {
    const auto words = ok_words("ACCOUNTS");
    if (!words)
        return std::nullopt;
    std::vector<std::uint32_t> accounts;
    for (std::string_view word : split(*words, ' '))
        if (const auto account = lock::whole_number(word); account && *account >= 0)
            accounts.push_back(static_cast<std::uint32_t>(*account));
    return accounts;
}

std::optional<std::vector<std::vector<std::int64_t>>> lock_seconds_by_day(AccountChoice account,
                                                                          int days) {
    const auto words = ok_words("DAYS " + account_word(account) + " " + std::to_string(days));
    if (!words)
        return std::nullopt;
    std::vector<std::vector<std::int64_t>> by_day;
    for (std::string_view day : split(*words, ' ')) {
        auto seconds = figures_of(day);
        if (!seconds)
            return std::nullopt;
        by_day.push_back(std::move(*seconds));
    }
    if (by_day.size() != static_cast<size_t>(days))
        return std::nullopt;
    return by_day;
}

std::optional<std::vector<lock::RecordRow>> lock_rows(AccountChoice account,
                                                      std::optional<int> count) {
    std::vector<lock::RecordRow> rows;
    std::int64_t before = 0;
    while (!count || static_cast<int>(rows.size()) < *count) {
        const int asked =
            count ? std::min(*count - static_cast<int>(rows.size()), rows_a_page) : rows_a_page;
        const auto page = rows_page(account, before, asked);
        if (!page)
            return std::nullopt;
        for (const lock::RecordRow& row : *page) {
            rows.push_back(row);
            before = row.id;
        }
        if (static_cast<int>(page->size()) < asked || before <= 1)
            break;
    }
    return rows;
}

std::optional<std::vector<lock::RecordNote>> lock_notes(int count) {
    const auto words = ok_words("NOTES " + std::to_string(count));
    if (!words)
        return std::nullopt;
    std::vector<lock::RecordNote> notes;
    for (std::string_view note : split(*words, ' ')) {
        const std::vector<std::string_view> fields = split(note, ',');
        if (fields.size() != 4)
            continue;
        const auto at = lock::whole_number(fields[0]), kind = lock::whole_number(fields[1]),
                   amount = lock::whole_number(fields[2]), account = lock::whole_number(fields[3]);
        if (at && kind && amount && account)
            notes.push_back({*at, static_cast<lock::NoteKind>(*kind), *amount,
                             static_cast<std::uint32_t>(*account)});
    }
    return notes;
}

std::optional<LockToday> lock_today() {
    const auto words = ok_words("TODAY");
    if (!words)
        return std::nullopt;
    const std::vector<std::string_view> parts = split(*words, ' ');
    const auto day = parts.size() == 2 ? lock::whole_number(parts[0]) : std::nullopt;
    auto seconds = parts.size() == 2 ? figures_of(parts[1]) : std::nullopt;
    if (!day || !seconds)
        return std::nullopt;
    return LockToday{*day, std::move(*seconds)};
}

std::optional<SecondsLeft> lock_seconds_left(std::uint32_t account, int category) {
    const auto words = ok_words("LEFT " + std::to_string(account) + " " + std::to_string(category));
    if (!words)
        return std::nullopt;
    if (*words == "none")
        return SecondsLeft{};
    const auto seconds = lock::whole_number(*words);
    if (!seconds)
        return std::nullopt;
    return SecondsLeft{*seconds};
}

bool lock_grant(std::uint32_t account, int category, int minutes) {
    return ask_lock("GRANT " + std::to_string(category) + " " + std::to_string(minutes) + " " +
                    std::to_string(account)) == "OK";
}

std::optional<std::string> lock_record_state() {
    return ok_words("RECORD");
}

std::string account_name(std::uint32_t account) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(account, &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return rt::utf8_to_gbk(found->pw_name);
    return rt::utf8_to_gbk("账户") + std::to_string(account);
}

} // namespace parental
