#include "settings_panel.h"

#include "build_settings.h"
#include "password.h"
#include "runtime/ini.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "settings_file.h"
#include "shell/main_window.h"

namespace parental {
namespace {
using namespace rt::literals;
}

void open_password_prompt() {
    rt::Window& window = shell::main_window();
    window.control("编辑框10"_gbk).set_text("");
    window.control("分组框7"_gbk).show();
}

void check_parental_password() {
    rt::Window& window = shell::main_window();
    // Read afresh on every press: the file may have changed since the last one.
    std::string stored = stored_parental_password();
    std::string entry = window.control("编辑框10"_gbk).text();
    if (password_matches(stored, entry)) {
        load_parental_settings();
        window.control("分组框6"_gbk).show();
        window.control("分组框7"_gbk).hide();
        return;
    }
    rt::message_box("密码不对，找回密码请联系"_gbk +
                    rt::utf8_to_gbk(build_settings::password_recovery_contact));
    window.control("分组框7"_gbk).hide();
}

void close_settings_panel() {
    shell::main_window().control("分组框6"_gbk).hide();
}

void bind_settings_panel(rt::Window& window) {
    window.bind("按钮3"_gbk, rt::ControlEvent::Click, open_password_prompt);
    window.bind("按钮7"_gbk, rt::ControlEvent::Click, check_parental_password);
    window.bind("按钮5"_gbk, rt::ControlEvent::Click, save_parental_settings);
    window.bind("按钮6"_gbk, rt::ControlEvent::Click, close_settings_panel);
    window.bind("标签7"_gbk, rt::ControlEvent::LeftButtonPressed, close_settings_panel);
}

} // namespace parental
