#include "search_box.h"

#include "catalog_state.h"
#include "content_list.h"
#include "name_categories.h"
#include "recent_list.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/category_lookup.h"
#include "shell/main_window.h"

#include <algorithm>
#include <vector>

namespace catalog {
namespace {

using namespace rt::literals;

constexpr std::string_view search_list_path = "\\so.ini";

rt::Control search_box() {
    return shell::main_window().control("图片框2"_gbk);
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Catalogs and service pages in the data folder are no content.
bool is_catalog_or_page(std::string_view path) {
    return path.ends_with("ini") || path.ends_with("asp");
}

// search_results holds the names in the order found; the list shows the last found first.
std::string newest_first(std::string_view found_lines) {
    std::string text;
    text.reserve(found_lines.size());
    std::vector<std::string_view> lines;
    while (!found_lines.empty()) {
        size_t end = found_lines.find("\r\n");
        size_t length = end == std::string_view::npos ? found_lines.size() : end + 2;
        lines.push_back(found_lines.substr(0, length));
        found_lines.remove_prefix(length);
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        text.append(*line);
    return text;
}

// Whole-file writes go through a temporary file in the same folder, so a failed write never
// leaves half a list.
void replace_file(const std::string& path, std::string_view bytes) {
    const std::string temporary = path + ".tmp";
    if (rt::write_file(temporary, bytes))
        rt::rename_file(temporary, path);
    else
        rt::delete_file(temporary);
}

bool category_open(int flag) {
    return shell::category_open(flag);
}

// While the parent restricts categories, a file in "data" is shown only when an open
// category's catalog lists it: a renamed copy of a closed category's movie is no entry.
std::string open_entries_only(std::string_view found_lines) {
    if (!shell::categories_restricted())
        return std::string(found_lines);
    std::string kept;
    while (!found_lines.empty()) {
        const size_t end = found_lines.find("\r\n");
        const size_t length = end == std::string_view::npos ? found_lines.size() : end + 2;
        const std::string_view name =
            found_lines.substr(0, end == std::string_view::npos ? length : end);
        const std::vector<int> flags = categories_listing(name);
        if (std::any_of(flags.begin(), flags.end(), category_open))
            kept.append(found_lines.substr(0, length));
        found_lines.remove_prefix(length);
    }
    return kept;
}

void show_search_results() {
    std::string& found = catalog_state().search_results;
    found = open_entries_only(found);
    replace_file(rt::program_directory() + std::string(search_list_path), newest_first(found));
    shell::main_window().control("分组框3"_gbk).hide();
    catalog_state().current_list_path = search_list_path;
    fill_list_from_plain_list();
    // An empty list alone looks like a search still running; the word stays until the list
    // is filled again.
    auto list = shell::main_window().find<rt::ListView>("超级列表框1"_gbk);
    if (found.empty() && list.row_count() == 0)
        list.show_placeholder("没有找到"_gbk);
}

} // namespace

void on_search_report(std::optional<std::string_view> path) {
    if (!path) {
        show_search_results();
        return;
    }
    std::string_view file = trim_blanks(*path);
    if (is_catalog_or_page(file))
        return;
    size_t separator = rt::find_last_character_of(file, "\\");
    std::string_view name = separator == std::string_view::npos ? file : file.substr(separator + 1);
    catalog_state().search_results.append(name).append("\r\n");
}

void on_search_pressed() {
    const std::string text = shell::main_window().control("编辑框11"_gbk).text();
    if (text.empty()) {
        rt::message_box("请输入内容"_gbk);
        return;
    }
    FileSearcher& searcher = *catalog_state().file_searcher;
    if (!searcher.running()) {
        catalog_state().search_results.clear();
        searcher.start_file_search(text, rt::program_directory() + "\\data\\", on_search_report,
                                   MatchMode::NameContains);
    }
    search_box().hide();
}

void bind_search_box(rt::Window& window) {
    window.bind("按钮2"_gbk, rt::ControlEvent::Click, show_recent_list);
    window.bind("按钮1"_gbk, rt::ControlEvent::Click, [] {
        search_box().show();
        shell::main_window().control("编辑框11"_gbk).set_focus();
    });
    window.bind("标签10"_gbk, rt::ControlEvent::LeftButtonPressed, [] { search_box().hide(); });
    window.bind("按钮8"_gbk, rt::ControlEvent::Click, on_search_pressed);
    // Return in the box searches (the box's own event); Escape puts the box away.
    window.bind("编辑框11"_gbk, rt::ControlEvent::ReturnPressed, on_search_pressed);
    window.bind("图片框2"_gbk, rt::ControlEvent::EscapePressed, [] { search_box().hide(); });
}

} // namespace catalog
