#include "list_activation.h"

#include "download_progress.h"
#include "net/content_name.h"
#include "net/downloads.h"
#include "net/http.h"
#include "net/service_address.h"
#include "parental/lock_settings_copy.h"
#include "parental/more_time.h"
#include "parental/play_gate.h"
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
#include "text_panel.h"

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
    const parental::PlayDecision decision =
        parental::decide_play(shell::shown_list_category(), name);
    if (decision.outcome != parental::PlayOutcome::Played) {
        // Decided before anything is noted in the recent list or fetched.
        refuse_entry(decision);
        if (decision.resets_players)
            window.set_caption(playing_caption(shell::version_label(),
                                               list.cell(list.current_row(), title_column)));
        return;
    }
    playback_state().current_file_name = name;
    record_recent_name(playback_state().current_file_name);
    const bool service_has_it = refresh_local_copy(list, row, tail);
    const std::string playing = list.cell(list.current_row(), address_column);
    play_entry(playing, decision.category, name);
    // The player is given the address all the same; the child is told why nothing comes.
    if (cannot_be_fetched(playing, service_has_it))
        show_play_failure();
    window.set_caption(
        playing_caption(shell::version_label(), list.cell(list.current_row(), title_column)));
}

void refuse_entry(const parental::PlayDecision& decision) {
    if (decision.outcome == parental::PlayOutcome::RefusedNoGuard) {
        // A guard that does not answer: nothing but the opening animation plays.
        stop_reading_aloud();
        reset_players();
        rt::message_box(decision.words);
        play_refusal_substitute();
        return;
    }
    // The time's refusal says its words (with the offer to fetch a parent when more minutes
    // would open it), then every player stops and the opening animation plays. A closed
    // category or a spent budget says its words, and what plays goes on.
    parental::tell_refusal(decision.words, decision.more_time_for);
    if (decision.resets_players)
        play_refusal_substitute();
}

// Whether the parent chose a single click to play (the panel's tick box): then a click plays,
// and the double-click that follows it plays nothing more.
bool single_click_plays() {
    return parental::lock_settings().flag(lock::single_click);
}

void bind_content_list(rt::Window& window) {
    window.bind("超级列表框1"_gbk, rt::ControlEvent::Click, [] {
        if (single_click_plays())
            activate_list_entry();
    });
    window.bind("超级列表框1"_gbk, rt::ControlEvent::DoubleClick, [] {
        if (!single_click_plays())
            activate_list_entry();
    });
}

} // namespace playback
