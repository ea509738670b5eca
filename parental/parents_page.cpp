#include "parents_page.h"

#include "lock/lock_core.h"
#include "lock_link.h"
#include "lock_record_view.h"
#include "lock_settings_copy.h"
#include "panel_mirror.h"
#include "runtime/files.h"
#include "runtime/processes.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "settings_panel.h"
#include "shell/category_tables.h"
#include "shell/main_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace parental {
namespace {

using namespace rt::literals;

constexpr int chart_days = 14;
constexpr int latest_count = 50;
constexpr std::int64_t seconds_per_day = 86400;

// The page is the parent's while the settings panel is open: only the right password opens it,
// and closing or saving it closes the page too.
bool panel_open() {
    return shell::main_window().control("分组框6"_gbk).visible();
}

// The bars' colours where no skin gives the category buttons theirs: once round the colour
// wheel in the bar's order, the topics in slate.
constexpr rt::Colour category_colours[] = {
    {229, 57, 53},  {244, 81, 30}, {239, 108, 0}, {201, 138, 0},  {104, 159, 56}, {46, 157, 74},
    {0, 137, 123},  {0, 151, 167}, {2, 136, 209}, {30, 136, 229}, {57, 73, 171},  {94, 53, 177},
    {142, 36, 170}, {194, 24, 91}, {233, 30, 99}, {84, 110, 122},
};

std::string two_digits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string outcome_text(lock::Outcome outcome) {
    switch (outcome) {
    case lock::Outcome::Played:
        return "播放"_gbk;
    case lock::Outcome::RefusedWindow:
        return "不在开放时间"_gbk;
    case lock::Outcome::RefusedWeekday:
        return "今天不开放"_gbk;
    case lock::Outcome::RefusedClosed:
        return "栏目已关闭"_gbk;
    case lock::Outcome::RefusedBudget:
        return "今天限时用完"_gbk;
    case lock::Outcome::CouldNotPlay:
        return "没能播放"_gbk;
    case lock::Outcome::RefusedNoRecord:
        return "记录无法保存"_gbk;
    case lock::Outcome::RefusedNoGuard:
        return "家长守护没有运行"_gbk;
    }
    return {};
}

std::string duration_text(std::int64_t seconds) {
    return std::to_string(seconds / 60) + "分"_gbk + two_digits(static_cast<int>(seconds % 60)) +
           "秒"_gbk;
}

std::string start_text(std::int64_t start) {
    const lock::DateTime at = lock::date_time_at(start);
    return std::to_string(at.year) + "-" + two_digits(at.month) + "-" + two_digits(at.day) + " " +
           two_digits(at.hour) + ":" + two_digits(at.minute) + ":" + two_digits(at.second);
}

// "12-14 08:05" for the page's list; the export carries the whole date and the seconds.
std::string short_start_text(std::int64_t start) {
    return start_text(start).substr(5, 11);
}

// The accounts behind the chooser's items after its first, "全部账户".
std::vector<std::uint32_t>& chooser_accounts() {
    static std::vector<std::uint32_t> accounts;
    return accounts;
}

// With a guard, the chooser lists the accounts that played; the account the program runs as
// comes first chosen, since a parent opens the page on the child's desktop.
void fill_account_chooser(rt::Window& window) {
    auto chooser = window.find<rt::ComboBox>("组合框5"_gbk);
    std::vector<std::uint32_t>& accounts = chooser_accounts();
    accounts.clear();
    const bool guarded = lock_is_guard();
    window.control("组合框5"_gbk).set_visible(guarded);
    if (!guarded)
        return;
    accounts = lock_accounts().value_or(std::vector<std::uint32_t>());
    const std::uint32_t self = rt::this_account();
    if (std::find(accounts.begin(), accounts.end(), self) == accounts.end())
        accounts.insert(accounts.begin(), self);
    std::vector<std::string> items = {"全部账户"_gbk};
    for (std::uint32_t account : accounts)
        items.push_back(account_name(account));
    chooser.set_items(items);
    chooser.set_selected(
        static_cast<int>(std::find(accounts.begin(), accounts.end(), self) - accounts.begin() + 1));
}

// The account the page speaks of; every account (none) for "全部账户". Without a guard the
// record is this account's alone.
AccountChoice chosen_account() {
    if (!lock_is_guard())
        return rt::this_account();
    const int chosen = shell::main_window().find<rt::ComboBox>("组合框5"_gbk).selected();
    const std::vector<std::uint32_t>& accounts = chooser_accounts();
    if (chosen >= 1 && chosen <= static_cast<int>(accounts.size()))
        return accounts[static_cast<size_t>(chosen - 1)];
    return std::nullopt;
}

// What the page shows: the chosen account's days, latest rows and the notes, as the lock keeps
// them; and the lock's today.
struct PageFigures {
    std::int64_t today = 0;
    std::vector<std::vector<double>> days; // minutes per category 0-16, oldest first, today last
    std::vector<lock::RecordRow> latest;   // newest first
    std::vector<lock::RecordNote> notes;   // newest first
};

// The category the budget row speaks of; the first until the parent chooses another.
int chosen_category() {
    auto chosen = shell::main_window().find<rt::ComboBox>("组合框4"_gbk);
    if (chosen.selected() < 0)
        chosen.set_selected(0);
    return chosen.selected() + 1;
}

// Only the chosen category's budget box shows; the others keep their values.
void show_chosen_budget_box() {
    rt::Window& window = shell::main_window();
    const int chosen = chosen_category();
    for (int category = 1; category <= lock::budgeted_count; ++category)
        window.control(control_of(lock::budget_setting(category))).set_visible(category == chosen);
}

// A day's minutes in the chart's stacking order: the bar's categories 1-16, then the topics and
// anything else (slot 0).
std::vector<double> stacking_order(const std::vector<double>& minutes_by_category) {
    std::vector<double> ordered(minutes_by_category.begin() + 1, minutes_by_category.end());
    ordered.push_back(minutes_by_category.front());
    return ordered;
}

std::vector<double> minutes_of(const std::vector<std::int64_t>& seconds) {
    std::vector<double> minutes;
    for (std::int64_t each : seconds)
        minutes.push_back(static_cast<double>(each) / 60.0);
    return minutes;
}

// The lock's record of the chosen account, or of all; nothing where it does not answer.
PageFigures page_figures() {
    PageFigures figures;
    const AccountChoice account = chosen_account();
    const auto today = lock_today();
    const auto days = lock_seconds_by_day(account, chart_days);
    const auto latest = lock_rows(account, latest_count);
    const auto notes = lock_notes(latest_count);
    figures.days.assign(chart_days, std::vector<double>(lock::category_slots, 0.0));
    if (!today || !days || !latest || !notes)
        return figures;
    figures.today = today->day_start;
    for (size_t day = 0; day < days->size(); ++day)
        figures.days[day] = minutes_of((*days)[day]);
    figures.latest = *latest;
    figures.notes = *notes;
    return figures;
}

// A day's whole minutes as the chart prints them above its bar: the minutes summed in stacking
// order, to the nearest minute. The text under the chart uses the same rule, so the two never
// disagree by a rounding.
long shown_total_minutes(const std::vector<double>& stacked_minutes) {
    double total = 0;
    for (double minutes : stacked_minutes)
        if (minutes > 0)
            total += minutes;
    return std::lround(total);
}

void fill_chart(rt::Window& window, const PageFigures& figures) {
    std::vector<std::string> labels;
    for (int day = chart_days - 1; day >= 0; --day) {
        const lock::DateTime date = lock::date_time_at(figures.today - day * seconds_per_day);
        labels.push_back(day == 0 ? "今天"_gbk
                                  : std::to_string(date.month) + "/" + std::to_string(date.day));
    }
    // Bars stack the bar's categories in their order, then the topics and anything else; each
    // takes the colour of its category button.
    std::vector<rt::ChartSeries> series;
    for (int category = 1; category <= shell::parenting_flag; ++category)
        series.push_back({category_caption(category), shell::category_button_name(category),
                          category_colours[category - 1]});
    series.push_back({category_caption(0), {}, rt::Colour{176, 190, 197}});
    std::vector<std::vector<double>> values;
    for (const std::vector<double>& day : figures.days)
        values.push_back(stacking_order(day));
    window.find<rt::BarChart>("图表1"_gbk)
        .set_chart(std::move(labels), std::move(series), std::move(values));
}

void fill_today(rt::Window& window, const PageFigures& figures) {
    const long played_minutes = shown_total_minutes(stacking_order(figures.days.back()));
    const long long open_minutes = lock::open_minutes_on(lock::play_time_of(lock_settings()),
                                                         lock::date_time_at(figures.today));
    window.control("标签14"_gbk)
        .set_text("今天一共玩了 "_gbk + std::to_string(played_minutes) + " 分钟，今天开放 "_gbk +
                  std::to_string(open_minutes) + " 分钟"_gbk);
}

// "3小时5分钟": how far the computer's clock was moved.
std::string amount_text(std::int64_t seconds) {
    const std::int64_t minutes = (seconds < 0 ? -seconds : seconds) / 60;
    if (minutes < 60)
        return std::to_string(minutes) + "分钟"_gbk;
    return std::to_string(minutes / 60) + "小时"_gbk + std::to_string(minutes % 60) + "分钟"_gbk;
}

std::string note_text(const lock::RecordNote& note) {
    if (note.kind == lock::NoteKind::WrongPassword)
        return "家长密码输错（连续第"_gbk + std::to_string(note.amount) + "次）"_gbk;
    if (note.kind == lock::NoteKind::TooFast)
        return "点得太快，拒绝了"_gbk + std::to_string(note.amount) + "次"_gbk;
    return (note.amount > 0 ? "电脑时间被调快了"_gbk : "电脑时间被调慢了"_gbk) +
           amount_text(note.amount) + "，没有采用"_gbk;
}

// The latest entries and, among them by time, what else the parent should know: the
// computer's clock moved, a wrong password.
void fill_latest(rt::Window& window, const PageFigures& figures) {
    auto list = window.find<rt::ListView>("超级列表框2"_gbk);
    list.remove_all_rows();
    const std::vector<lock::RecordRow>& entries = figures.latest;
    const std::vector<lock::RecordNote>& notes = figures.notes;
    // Every account's rows together say whose each one is.
    const bool name_accounts = lock_is_guard() && !chosen_account();
    size_t entry = 0, note = 0;
    while (static_cast<int>(entry + note) < latest_count &&
           (entry < entries.size() || note < notes.size())) {
        const int row = list.add_row();
        if (note < notes.size() &&
            (entry == entries.size() || notes[note].at > entries[entry].start)) {
            list.set_cell(row, 0, short_start_text(notes[note].at));
            list.set_cell(row, 1, "-");
            list.set_cell(row, 3, note_text(notes[note]));
            ++note;
            continue;
        }
        const lock::RecordRow& played = entries[entry++];
        const std::uint32_t account = played.account;
        list.set_cell(row, 0, short_start_text(played.start));
        list.set_cell(
            row, 1, played.outcome == lock::Outcome::Played ? duration_text(played.seconds) : "-");
        list.set_cell(row, 2, category_caption(played.category));
        list.set_cell(row, 3, played.name);
        list.set_cell(row, 4,
                      outcome_text(played.outcome) +
                          (name_accounts ? " · "_gbk + account_name(account) : std::string()));
    }
}

// The record itself: kept or not, and whether it lost today's minutes behind the lock's back
// (the larger figure counts all the same).
void fill_record_warning(rt::Window& window) {
    const std::optional<std::string> state = lock_record_state();
    std::string warning;
    if (state == "unavailable")
        warning = "播放记录无法保存，限时的栏目暂停开放"_gbk;
    else if (state == "changed")
        warning = "播放记录被改动过，按较多的时间计算"_gbk;
    window.control("标签18"_gbk).set_text(warning);
}

// What the chosen account may still play of the chosen category today, as the lock counts it;
// while the parent types another budget, as it will be once saved.
void fill_budget_state(rt::Window& window) {
    const int category = chosen_category();
    const AccountChoice account = chosen_account();
    window.control("按钮10"_gbk).set_enabled(account.has_value());
    window.control("按钮11"_gbk).set_enabled(account.has_value());
    const auto left = account ? lock_seconds_left(*account, category) : std::nullopt;
    if (!account || !left) {
        window.control("标签15"_gbk).set_text(account ? std::string() : "先选一个账户"_gbk);
        return;
    }
    std::optional<std::int64_t> seconds = left->seconds;
    const int saved = lock_settings().budget_minutes(category);
    const int typed = static_cast<int>(
        lock::time_box_number(window.control(control_of(lock::budget_setting(category))).text()));
    if (typed != saved && lock_settings().number(lock::day_limit_minutes) == 0) {
        if (typed == 0) {
            seconds.reset();
        } else if (saved > 0 && seconds) {
            *seconds += (typed - saved) * 60LL;
        } else if (const auto days = lock_seconds_by_day(account, 1)) {
            seconds = typed * 60LL - days->back().at(static_cast<size_t>(category));
        }
    }
    std::string text = "今天不限时"_gbk;
    if (seconds && *seconds >= 0)
        text = "还可以玩 "_gbk + std::to_string(*seconds / 60) + " 分钟"_gbk;
    else if (seconds)
        text = "超出 "_gbk + std::to_string((-*seconds + 59) / 60) + " 分钟"_gbk;
    window.control("标签15"_gbk).set_text(text);
}

// A spreadsheet runs a cell that starts like a formula: a name from the service never does.
std::string csv_field(std::string_view utf8) {
    std::string field(utf8);
    if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string::npos)
        field.insert(0, "'");
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// One entry's fields after the account, ending the line.
std::string csv_line(const lock::RecordRow& entry) {
    return start_text(entry.start) + "," + std::to_string(entry.seconds) + "," +
           csv_field(rt::gbk_to_utf8(category_caption(entry.category))) + "," +
           csv_field(rt::gbk_to_utf8(entry.name)) + "," +
           rt::gbk_to_utf8(outcome_text(entry.outcome)) + "\r\n";
}

} // namespace

std::string category_caption(int category) {
    if (category < 1 || category > shell::parenting_flag)
        return "其他"_gbk;
    return shell::main_window().control("选择框"_gbk + std::to_string(category)).text();
}

std::string play_record_csv(const std::vector<lock::RecordRow>& rows) {
    std::string csv = "\xEF\xBB\xBF"
                      "开始时间,时长(秒),栏目,节目,结果\r\n";
    for (const lock::RecordRow& row : rows)
        csv += csv_line(row);
    return csv;
}

std::string guarded_play_record_csv(const std::vector<lock::RecordRow>& rows) {
    std::string csv = "\xEF\xBB\xBF"
                      "账户,开始时间,时长(秒),栏目,节目,结果\r\n";
    for (const lock::RecordRow& row : rows)
        csv += csv_field(rt::gbk_to_utf8(account_name(row.account))) + "," + csv_line(row);
    return csv;
}

namespace {

// Who keeps the lock, in one line.
void fill_guard_state(rt::Window& window) {
    std::string state;
    if (!lock_is_guard())
        state =
            "没有安装家长守护：孩子用文件管理器就能改掉设置（用 scripts/install-guard.sh 安装）"_gbk;
    else if (!ask_lock("TODAY"))
        state = "家长守护没有运行：现在只能播放开场动画，请联系管理员"_gbk;
    else
        state = "家长守护在保管这些设置和记录，孩子的账户改不了它们"_gbk;
    window.control("标签19"_gbk).set_text(state);
}

} // namespace

void refresh_parents_page() {
    rt::Window& window = shell::main_window();
    const PageFigures figures = page_figures();
    fill_chart(window, figures);
    fill_today(window, figures);
    fill_latest(window, figures);
    fill_budget_state(window);
    fill_record_warning(window);
    fill_guard_state(window);
}

void open_parents_page() {
    rt::Window& window = shell::main_window();
    if (!panel_open())
        return;
    show_chosen_budget_box();
    window.control("标签16"_gbk).set_text("");
    fill_account_chooser(window);
    refresh_parents_page();
    window.control("分组框8"_gbk).show();
    window.control("分组框8"_gbk).set_focus();
}

void close_parents_page() {
    rt::Window& window = shell::main_window();
    const bool was_shown = window.control("分组框8"_gbk).visible();
    window.control("分组框8"_gbk).hide();
    // The keys go back to the panel the page stood over.
    if (was_shown && panel_open())
        window.control("分组框6"_gbk).set_focus();
}

void grant_more_time(int minutes) {
    rt::Window& window = shell::main_window();
    if (!panel_open() || !window.control("分组框8"_gbk).visible())
        return;
    if (const AccountChoice account = chosen_account())
        lock_grant(*account, chosen_category(), minutes);
    refresh_parents_page();
}

void export_play_record() {
    rt::Window& window = shell::main_window();
    if (!panel_open())
        return;
    const std::string path = rt::program_directory() + "\\播放记录.csv"_gbk;
    bool written = false;
    if (auto rows = lock_rows(chosen_account(), std::nullopt)) {
        // The chosen account's rows, or every account's, oldest first as the export reads.
        std::reverse(rows->begin(), rows->end());
        written = rt::write_file(path, lock_is_guard() ? guarded_play_record_csv(*rows)
                                                       : play_record_csv(*rows));
    }
    // Said as the parent's file manager shows it.
    const std::string shown = rt::utf8_to_gbk(rt::native_path(path));
    window.control("标签16"_gbk)
        .set_text(written ? "已保存到 "_gbk + shown : "没能保存到 "_gbk + shown);
}

void bind_parents_page(rt::Window& window) {
    window.bind("按钮9"_gbk, rt::ControlEvent::Click, open_parents_page);
    window.bind("标签13"_gbk, rt::ControlEvent::LeftButtonPressed, close_parents_page);
    window.bind("按钮10"_gbk, rt::ControlEvent::Click, [] { grant_more_time(15); });
    window.bind("按钮11"_gbk, rt::ControlEvent::Click, [] { grant_more_time(30); });
    window.bind("按钮12"_gbk, rt::ControlEvent::Click, export_play_record);
    // The page's "确定" is the panel's: a save that passes closes both.
    window.bind("按钮13"_gbk, rt::ControlEvent::Click, save_settings_from_panel);
    window.bind("分组框8"_gbk, rt::ControlEvent::ReturnPressed, save_settings_from_panel);
    window.bind("分组框8"_gbk, rt::ControlEvent::EscapePressed, close_parents_page);
    window.bind("组合框5"_gbk, rt::ControlEvent::SelectionChanged, refresh_parents_page);
    window.bind("组合框4"_gbk, rt::ControlEvent::SelectionChanged, [] {
        show_chosen_budget_box();
        fill_budget_state(shell::main_window());
    });
    // The line under the budget follows the minutes as the parent types them.
    for (int category = 1; category <= lock::budgeted_count; ++category)
        window.bind(control_of(lock::budget_setting(category)), rt::ControlEvent::PositionChanged,
                    [] { fill_budget_state(shell::main_window()); });
}

} // namespace parental
