#include "program_store.h"

#include "lock_words.h"
#include "runtime/text.h"
#include "runtime/whole_files.h"


namespace lock {
namespace {

using namespace rt::literals;

std::string options_section() {
    return "家长选项"_gbk;
}

} // namespace

ProgramStore::ProgramStore(std::string folder, std::uint32_t account,
                           std::string default_password_form, std::function<std::int64_t()> now)
    : folder_(std::move(folder)), default_password_form_(std::move(default_password_form)),
      record_(folder_ + "/播放记录.db", account, std::move(now)) {}

std::optional<std::string> ProgramStore::read_settings_file() const {
    return rt::read_native_file(settings_path());
}

LockSettings ProgramStore::load_settings() {
    // A file without a password value (a hand edit, or one cut short by an older version)
    // keeps the build's default in force rather than opening to an empty entry. Without any
    // file everything reads empty or cleared, and there is no stored password.
    const std::optional<std::string> file = read_settings_file();
    return settings_from_ini(file.value_or(""), file ? default_password_form_ : std::string());
}

bool ProgramStore::settings_kept() {
    return read_settings_file().has_value();
}

bool ProgramStore::save_settings(const LockSettings& settings) {
    const std::string text = read_settings_file().value_or("");
    return rt::replace_native_file(settings_path(), rt::ini_set_in(text, ini_entries(settings)));
}

bool ProgramStore::set_options(const std::vector<std::pair<std::string, std::string>>& keys) {
    const std::optional<std::string> text = read_settings_file();
    if (!text)
        return false; // a start that made no settings file gets none from this
    std::vector<rt::IniEntry> entries;
    for (const auto& [key, value] : keys)
        entries.push_back({options_section(), key, value});
    return rt::replace_native_file(settings_path(), rt::ini_set_in(*text, entries));
}

WrongTries ProgramStore::load_tries() {
    return tries_from_text(
        rt::ini_find_in(read_settings_file().value_or(""), options_section(), "密码错误"_gbk)
            .value_or(""));
}

bool ProgramStore::save_tries(const WrongTries& tries) {
    return set_options({{"密码错误"_gbk, tries_text(tries)}});
}

std::optional<std::string> ProgramStore::load_mark() {
    return rt::ini_find_in(read_settings_file().value_or(""), options_section(), "最近时间"_gbk);
}

std::vector<std::int64_t> ProgramStore::kept_tally(std::int64_t day_start) {
    std::vector<std::int64_t> none(category_slots, 0);
    const std::string text =
        rt::ini_find_in(read_settings_file().value_or(""), options_section(), "今日秒数"_gbk)
            .value_or("");
    const size_t colon = text.find(':');
    const auto day = colon == std::string::npos
                         ? std::nullopt
                         : whole_number(std::string_view(text).substr(0, colon));
    if (!day || *day != day_start)
        return none;
    std::vector<std::int64_t> figures;
    std::string_view rest = std::string_view(text).substr(colon + 1);
    while (figures.size() < static_cast<size_t>(category_slots)) {
        const size_t comma = rest.find(',');
        const auto value = whole_number(rest.substr(0, comma));
        if (!value || *value < 0)
            return none;
        figures.push_back(*value);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return figures.size() == static_cast<size_t>(category_slots) ? figures : none;
}

bool ProgramStore::save_time(const std::string& mark, const std::string& tally) {
    return set_options({{"最近时间"_gbk, mark}, {"今日秒数"_gbk, tally}});
}

} // namespace lock
