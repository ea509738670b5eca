#include "panel_mirror.h"

#include "runtime/window.h"
#include "shell/main_window.h"

#include <algorithm>

namespace parental {
namespace {

// A box's number within the setting's limits, its text kept where it is one already.
std::string number_in_limits(const lock::SettingRow& row, const std::string& text) {
    const double number = lock::time_box_number(text);
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
        text.size() <= 4 && number <= row.most)
        return text;
    return std::to_string(static_cast<long long>(std::min<double>(number, row.most)));
}

} // namespace

std::string control_of(lock::Setting setting) {
    return lock::row_of(setting).control;
}

void show_settings_on_panel(const lock::LockSettings& settings) {
    rt::Window& window = shell::main_window();
    const auto rows = lock::setting_rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        const lock::SettingRow& row = rows[index];
        const std::string& value = settings.value(static_cast<lock::Setting>(index));
        switch (row.kind) {
        case lock::SettingKind::Time:
        case lock::SettingKind::Minutes:
            window.control(row.control).set_text(value);
            break;
        case lock::SettingKind::Flag:
            window.find<rt::CheckBox>(row.control).set_checked(value == "1");
            break;
        case lock::SettingKind::Choice:
            window.find<rt::ComboBox>(row.control).set_selected(std::atoi(value.c_str()));
            break;
        case lock::SettingKind::Password:
            window.control(row.control).set_text("");
            break;
        }
    }
}

lock::LockSettings settings_on_panel() {
    rt::Window& window = shell::main_window();
    lock::LockSettings settings;
    const auto rows = lock::setting_rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        const lock::SettingRow& row = rows[index];
        const auto setting = static_cast<lock::Setting>(index);
        switch (row.kind) {
        case lock::SettingKind::Time:
        case lock::SettingKind::Minutes:
            settings.set(setting, number_in_limits(row, window.control(row.control).text()));
            break;
        case lock::SettingKind::Flag:
            settings.set(setting, window.find<rt::CheckBox>(row.control).checked() ? "1" : "0");
            break;
        case lock::SettingKind::Choice:
            settings.set(setting,
                         std::to_string(std::clamp(
                             window.find<rt::ComboBox>(row.control).selected(), 0, row.most)));
            break;
        case lock::SettingKind::Password:
            break;
        }
    }
    return settings;
}

std::string settings_save_lines(const lock::LockSettings& settings) {
    std::string lines;
    const auto rows = lock::setting_rows();
    for (size_t index = 0; index < rows.size(); ++index)
        if (rows[index].kind != lock::SettingKind::Password)
            lines +=
                rows[index].word + "=" + settings.value(static_cast<lock::Setting>(index)) + "\n";
    return lines;
}

} // namespace parental
