#include "lock_for_tests.h"

#include "lock/lock_settings.h"
#include "lock/lock_words.h"
#include "parental/lock_link.h"
#include "parental/lock_record_view.h"
#include "parental/lock_settings_copy.h"
#include "parental/panel_mirror.h"
#include "parental/settings_file.h"
#include "runtime/processes.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/main_window.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace testsupport {
namespace {

std::string hex(const std::string& utf8) {
    return lock::words_hex(rt::utf8_to_gbk(utf8));
}

// Opens the parent's session with the password that holds.
void unlock() {
    parental::refresh_lock_settings();
    const bool default_holds = parental::lock_keeps_default_password();
    ASSERT_EQ(parental::ask_lock("UNLOCK " + hex(default_holds ? "907184" : parent_password)),
              "OK");
}

} // namespace

void save_panel_to_lock() {
    unlock();
    rt::Control password_box = shell::main_window().control(parental::control_of(lock::password));
    const std::string typed = rt::gbk_to_utf8(password_box.text());
    if (parental::lock_keeps_default_password() && (typed.empty() || typed == "907184") &&
        lock::restricts_play(parental::settings_on_panel()))
        password_box.set_text(parent_password);
    EXPECT_TRUE(parental::save_parental_settings()) << "the lock refused the panel's settings";
    parental::ask_lock("LOCK");
    parental::load_parental_settings();
}

std::vector<LockRow> lock_rows() {
    unlock();
    std::vector<LockRow> rows;
    for (const lock::RecordRow& row :
         parental::lock_rows(std::nullopt, std::nullopt).value_or(std::vector<lock::RecordRow>()))
        rows.push_back({rt::gbk_to_utf8(row.name), row.seconds, row.category,
                        static_cast<int>(row.outcome), row.start});
    parental::ask_lock("LOCK");
    std::reverse(rows.begin(), rows.end());
    return rows;
}

long long lock_seconds_today(int category) {
    const auto today = parental::lock_today();
    return today ? today->seconds.at(static_cast<size_t>(category)) : -1;
}

std::optional<long long> lock_seconds_left(int category) {
    unlock();
    const auto left = parental::lock_seconds_left(rt::this_account(), category);
    parental::ask_lock("LOCK");
    EXPECT_TRUE(left) << "the lock did not say";
    return left ? left->seconds : std::nullopt;
}

} // namespace testsupport
