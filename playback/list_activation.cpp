#include "list_activation.h"

#include "download_progress.h"
#include "net/content_name.h"
#include "net/downloads.h"
#include "net/http.h"
#include "net/service_address.h"
#include "parental/play_budget.h"
#include "parental/play_time_policy.h"
#include "play_failure.h"
#include "play_item.h"
#include "playback_state.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/category_lookup.h"
#include "shell/main_window.h"
#include "shell/version_label.h"

#include <algorithm>

namespace playback {
namespace {

using namespace rt::literals;

constexpr int title_column = 0;
constexpr int address_column = 1;
constexpr int status_column = 2;

// Keeps the recent-names file near this size: whole names only.
constexpr size_t recent_names_kept_bytes = 460;

// Separators count only where a character starts: "\" is also the second byte of some GBK
// characters (誠 = D5 5C).
std::string after_last(std::string_view text, char separator) {
    size_t at = rt::find_last_character_of(text, std::string_view(&separator, 1));
    return std::string(at == std::string_view::npos ? text : text.substr(at + 1));
}

// Keeps the row's local copy in step with the service (size check, background download).
// False when the service was asked and has no such file (or did not answer).
bool refresh_local_copy(rt::ListView list, int row, const std::string& tail) {
    // A tail that names something outside the data folder, or a path already local, is never
    // asked for or downloaded.
    if (!net::stays_in_data_folder(tail))
        return true;
    const std::string remote = net::service_address().content_base_url + tail;
    const auto size = static_cast<std::int64_t>(net::http_remote_size(remote));
    if (size <= 0)
        return false;
    const std::string data_directory = rt::program_directory() + "\\data\\";
    const std::string local = data_directory + tail;
    if (!rt::file_exists(local)) {
        net::start_download(remote, data_directory, tail);
        watch_downloads();
    } else if (rt::file_size(local) == size) {
        list.set_cell(row, address_column, local);
        list.set_cell(row, status_column, "");
    } else {
        list.set_cell(row, address_column, remote);
        net::start_download(remote, data_directory, tail);
        watch_downloads();
    }
    return true;
}

// Whether the entry's address can play at all: a local copy that is there, or an address the
// service has. A text says so itself in the text panel.
bool cannot_be_fetched(const std::string& address, bool service_has_it) {
    if (address.ends_with("txt"))
        return false;
    if (address.starts_with(rt::program_directory()))
        return !rt::file_exists(address);
    return !service_has_it;
}

bool category_open(int flag) {
    return shell::main_window().find<rt::CheckBox>("选择框"_gbk + std::to_string(flag)).checked();
}

bool every_category_open() {
    constexpr int category_flags = 16;
    for (int flag = 1; flag <= category_flags; ++flag)
        if (!category_open(flag))
            return false;
    return true;
}

// The category an entry counts for: the one whose list is shown, or, from the recent list or
// a search, the first open category whose catalog lists it (0 when none does). `closed` says
// whether the parent has closed every category listing it: such an entry does not play,
// however it was reached (the recent list, a search, or a list shown before the parent closed
// its category). A name no catalog lists plays.
struct EntryCategory {
    int category = 0;
    bool closed = false;
};

EntryCategory entry_category(std::string_view name) {
    const int shown = shell::shown_list_category();
    // With every category open (as most families keep them) only an entry of the recent list
    // or a search needs the catalogs read.
    if (shown != 0 && every_category_open())
        return {shown, false};
    const std::vector<int> flags = shell::categories_listing(name);
    const auto open = std::find_if(flags.begin(), flags.end(), category_open);
    if (!flags.empty() && open == flags.end())
        return {shown != 0 ? shown : flags.front(), true};
    if (shown != 0)
        return {shown, false};
    return {open == flags.end() ? 0 : *open, false};
}

} // namespace

void record_recent_name(std::string_view name) {
    const std::string path = rt::program_directory() + "\\cy.txt";
    const std::string old = rt::read_file(path);
    if (old.find(name) != std::string::npos)
        return;
    // Whole names only: a short file stays whole, a long one ends before the last line break
    // that starts by the mark (never inside a name, nor inside a two-byte character).
    std::string kept;
    if (old.size() <= recent_names_kept_bytes) {
        kept = old;
        if (kept.ends_with("\r\n"))
            kept.resize(kept.size() - 2);
    } else {
        const size_t cut = old.rfind("\r\n", recent_names_kept_bytes);
        kept = cut == std::string::npos ? std::string() : old.substr(0, cut);
    }
    rt::write_file(path, std::string(name) + "\r\n" + kept);
}

std::string playing_caption(std::string_view label, std::string_view title) {
    return "蓝莓小屋"_gbk + std::string(label) + "版     "_gbk + std::string(title);
}

void activate_list_entry() {
    rt::Window& window = shell::main_window();
    auto list = window.find<rt::ListView>("超级列表框1"_gbk);
    const int row = list.current_row();
    if (row < 0)
        return; // a double-click beside the rows
    const std::string address = list.cell(row, address_column);
    const std::string tail = after_last(address, '/');
    const std::string name = after_last(tail, '\\');
    const EntryCategory counted = entry_category(name);
    if (counted.closed) {
        // Checked before anything is noted in the recent list or fetched.
        parental::record_refusal(counted.category, name, parental::PlayOutcome::RefusedClosed);
        rt::message_box("该栏目被家长关闭!"_gbk);
        return;
    }
    const parental::PlayOutcome outcome = parental::play_refusal(counted.category);
    playback_state().current_file_name = name;
    record_recent_name(playback_state().current_file_name);
    const bool service_has_it = refresh_local_copy(list, row, tail);
    if (outcome == parental::PlayOutcome::Played) {
        parental::record_play_start(counted.category, name);
        const std::string playing = list.cell(list.current_row(), address_column);
        play_item(playing);
        // The player is given the address all the same; the child is told why nothing comes.
        if (cannot_be_fetched(playing, service_has_it))
            show_play_failure();
    } else if (outcome == parental::PlayOutcome::RefusedBudget) {
        // Refused as the time window refuses: the message, then the animation in its place.
        parental::record_refusal(counted.category, name, outcome);
        rt::message_box(parental::refusal_message());
        play_item(parental::refusal_substitute());
    } else {
        parental::record_refusal(counted.category, name, outcome);
        play_item(list.cell(list.current_row(), address_column)); // the gate refuses it
    }
    window.set_caption(
        playing_caption(shell::version_label(), list.cell(list.current_row(), title_column)));
}

void bind_content_list(rt::Window& window) {
    window.bind("超级列表框1"_gbk, rt::ControlEvent::DoubleClick, activate_list_entry);
}

} // namespace playback
