#include "guard_store.h"

#include "runtime/whole_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lock {
namespace {

// The guard's first version kept the window as "h:m:s" and the flags in rows of 0/1.
bool take_first_version_line(LockSettings& settings, std::string_view word,
                             std::string_view value) {
    if (word == "start" || word == "end") {
        const Setting first = word == "start" ? start_hour : end_hour;
        const size_t one = value.find(':'), two = value.rfind(':');
        if (one == std::string_view::npos || one == two)
            return false;
        return settings.set(first, value.substr(0, one)) &&
               settings.set(static_cast<Setting>(first + 1),
                            value.substr(one + 1, two - one - 1)) &&
               settings.set(static_cast<Setting>(first + 2), value.substr(two + 1));
    }
    if (word == "weekdays" && value.size() == 7) {
        for (int day = 0; day < 7; ++day)
            if (!settings.set(weekday_setting(day), value.substr(static_cast<size_t>(day), 1)))
                return false;
        return true;
    }
    if (word == "open" && value.size() == static_cast<size_t>(category_count)) {
        for (int category = 1; category <= category_count; ++category)
            if (!settings.set(open_setting(category),
                              value.substr(static_cast<size_t>(category - 1), 1)))
                return false;
        return true;
    }
    return false;
}

} // namespace

GuardStore::GuardStore(std::string state_dir, std::string default_password_form,
                       std::function<std::int64_t()> now)
    : state_dir_(std::move(state_dir)), default_password_form_(std::move(default_password_form)),
      record_(state_dir_ + "/record.db", 0, std::move(now)) {}

GuardStore::Kept GuardStore::read() const {
    Kept kept{LockSettings(default_password_form_), false, {}};
    const std::string text = rt::read_native_file(state_dir_ + "/settings").value_or("");
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view word = line.substr(0, equals), value = line.substr(equals + 1);
        if (word == "password_reset") {
            kept.password_was_reset = value == "1";
        } else if (word == "wrong_tries") {
            kept.tries = tries_from_text(value);
        } else if (word == "password") {
            // Empty: the build's default holds (as the first version kept it).
            kept.settings.set(password, value.empty() ? default_password_form_ : value);
        } else if (const auto setting = setting_of_word(word)) {
            // A flag the file cannot say is closed: a damaged line never opens anything.
            if (!kept.settings.set(*setting, value) && row_of(*setting).kind == SettingKind::Flag)
                kept.settings.set(*setting, "0");
        } else {
            take_first_version_line(kept.settings, word, value);
        }
    }
    return kept;
}

bool GuardStore::write(const Kept& kept) {
    const std::string path = state_dir_ + "/settings";
    const std::string text = settings_lines(kept.settings, PasswordLine::Stored) +
                             "password_reset=" + (kept.password_was_reset ? "1" : "0") + "\n" +
                             "wrong_tries=" + tries_text(kept.tries) + "\n";
    if (!rt::replace_native_file(path, text))
        return false;
    // An administrator writes as root into the guard's folder: the file stays the guard's.
    struct stat folder {};
    if (::geteuid() == 0 && ::stat(state_dir_.c_str(), &folder) == 0)
        return ::chown(path.c_str(), folder.st_uid, folder.st_gid) == 0;
    return true;
}

LockSettings GuardStore::load_settings() {
    return read().settings;
}

bool GuardStore::settings_kept() {
    return rt::read_native_file(state_dir_ + "/settings").has_value();
}

bool GuardStore::save_settings(const LockSettings& settings) {
    Kept kept = read();
    kept.settings = settings;
    return write(kept);
}

bool GuardStore::password_was_reset() {
    return read().password_was_reset;
}

bool GuardStore::set_password_was_reset(bool reset) {
    Kept kept = read();
    kept.password_was_reset = reset;
    return write(kept);
}

WrongTries GuardStore::load_tries() {
    return read().tries;
}

bool GuardStore::save_tries(const WrongTries& tries) {
    Kept kept = read();
    kept.tries = tries;
    return write(kept);
}

} // namespace lock
