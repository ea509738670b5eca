#include "play_item.h"

#include "download_progress.h"
#include "flv_page.h"
#include "media_length.h"
#include "net/downloads.h"
#include "net/http.h"
#include "net/service_address.h"
#include "parental/play_meter.h"
#include "parental/play_time_policy.h"
#include "play_failure.h"
#include "playback_state.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/web_site.h"
#include "runtime/window.h"
#include "shell/category_lookup.h"
#include "shell/category_tables.h"
#include "shell/main_window.h"
#include "text_panel.h"

namespace playback {
namespace {

using namespace rt::literals;

std::string data_directory() {
    return rt::program_directory() + "\\data\\";
}

// A text entry's text: a program file below the program folder is read from disk, a web
// address asks the transport, anything else (a path that leaves the program folder) has none;
// the text ends at its first zero byte. None too when the file is missing or the service
// answers with anything but the text (its error page is no story for a child).
std::optional<std::string> entry_text(const std::string& address) {
    const rt::AddressKind kind = rt::address_kind(address);
    if (kind == rt::AddressKind::web) {
        net::HttpReply reply = net::http_get(address);
        if (reply.status != 200)
            return std::nullopt;
        return std::move(reply.body);
    }
    if (kind != rt::AddressKind::program_file || !rt::file_exists(address))
        return std::nullopt;
    std::string text = rt::read_file(address);
    return text.substr(0, text.find('\0'));
}

void play_text(rt::Window& window, const std::string& address) {
    window.control("分组框4"_gbk).show();
    rt::Control text_box = window.control("超级编辑框1"_gbk);
    text_box.set_text("");
    const std::optional<std::string> text = entry_text(address);
    text_box.set_text(text.value_or(play_failure_words()));
    if (!text)
        parental::meter_could_not_play();
}

// Downloaded content may read the rest of the downloaded content beside it (a page its
// pictures, a game its parts), and nothing else of the computer.
std::vector<std::string> readable_beside(const std::string& address) {
    if (address.starts_with(data_directory()))
        return {data_directory()};
    return {};
}

void play_flash(rt::Window& window, const std::string& address) {
    auto flash = window.find<rt::FlashPlayer>("Flash播放器1"_gbk);
    flash.show();
    flash.set_movie(address, readable_beside(address));
    flash.play();
}

void play_page(rt::Window& window, const std::string& address) {
    window.find<rt::HtmlView>("超文本浏览框3"_gbk).navigate(address, readable_beside(address));
    window.control("分组框5"_gbk).show();
}

// The length of the video file at this program path, by its last three characters.
std::optional<std::int64_t> video_file_length_ms(const std::string& path) {
    if (path.ends_with("flv")) {
        const std::optional<std::string> head = rt::read_file_part(path, 0, flv_head_bytes);
        return head ? flv_length_ms(*head) : std::nullopt;
    }
    if (path.ends_with("f4v"))
        return mp4_length_ms([&path](std::int64_t offset, std::int64_t count) {
            return rt::read_file_part(path, offset, count);
        });
    return std::nullopt;
}

void play_flv(rt::Window& window, const std::string& address) {
    // The page cannot say where the video is: its file says how long it runs.
    PlaybackState& state = playback_state();
    state.flv_length_ms =
        address.starts_with(rt::program_directory()) ? video_file_length_ms(address) : std::nullopt;
    state.flv_started_ms = rt::awake_ms();
    // Over the player area: at the stage's corner, wherever the desktop's frame puts the
    // window's inside; the main window's size less the bar and the list.
    const rt::Control stage = window.control("Flash播放器1"_gbk);
    show_flv_page(address, stage.screen_left() - window.left(), stage.screen_top() - window.top(),
                  window.width() - 195, window.height() - 90, window);
}

// Sound alone shows a card with the entry's name in its category's colour; video keeps the
// black stage.
bool is_sound(std::string_view extension) {
    for (const char* sound : {"mp3", "wma", "wav", "MP3", "WMA", "WAV"})
        if (extension == sound)
            return true;
    return false;
}

std::string category_button_of_shown_list() {
    const int category = shell::shown_list_category();
    return category == 0 ? std::string() : shell::category_button_name(category);
}

void play_media(rt::Window& window, const std::string& address) {
    window.control("分组框4"_gbk).hide();
    auto media = window.find<rt::MediaPlayer>("播放器"_gbk);
    const std::string extension = address.size() >= 3 ? address.substr(address.size() - 3) : "";
    if (is_sound(extension))
        media.set_title_card(announced_name(address), category_button_of_shown_list());
    else
        media.set_title_card("", "");
    media.show();
    media.set_url(address);
    media.play();
}

struct Player {
    const char* extension; // the last three characters, compared exactly
    void (*play)(rt::Window&, const std::string&);
};

constexpr Player players[] = {
    {"txt", play_text}, {"swf", play_flash}, {"htm", play_page},
    {"flv", play_flv},  {"f4v", play_flv},
};

} // namespace

namespace {

// The size check and refresh of a named file, with whichever bound the caller's size query has.
template <typename SizeQuery>
std::string resolve_with(std::string_view file_name, SizeQuery remote_size) {
    const std::string name(file_name);
    const std::string remote = net::service_address().content_base_url + "/" + name;
    const std::string local = data_directory() + name;
    const std::int64_t size = remote_size(remote);
    if (size > 10 && (!rt::file_exists(local) || rt::file_size(local) != size)) {
        net::start_download(remote, data_directory(), name);
        watch_downloads();
        return remote;
    }
    return local;
}

} // namespace

std::string resolve_named_content(std::string_view file_name) {
    return resolve_with(file_name,
                        [](const std::string& remote) { return net::http_remote_size(remote); });
}

std::string resolve_named_content(std::string_view file_name,
                                  const net::RequestDeadline& deadline) {
    return resolve_with(file_name, [&deadline](const std::string& remote) {
        return net::http_remote_size(remote, deadline);
    });
}

void reset_players() {
    parental::end_meter();
    playback_state().flv_length_ms.reset();
    hide_play_failure();
    rt::Window& window = shell::main_window();
    window.control("分组框4"_gbk).hide();
    auto flash = window.find<rt::FlashPlayer>("Flash播放器1"_gbk);
    flash.hide();
    flash.set_movie("1.swf");
    flash.stop();
    auto media = window.find<rt::MediaPlayer>("播放器"_gbk);
    media.hide();
    media.stop();
    media.set_stretch_to_fit(true);
    hide_flv_player();
    // An empty address clears the view without asking any resolver.
    window.find<rt::HtmlView>("超文本浏览框3"_gbk).navigate("");
    window.control("分组框5"_gbk).hide();
}

namespace {

struct MeteredEntry {
    int category;
    std::string_view name;
};

const Player* player_for(const std::string& address) {
    const std::string extension =
        address.size() >= 3 ? address.substr(address.size() - 3) : address;
    for (const Player& player : players)
        if (extension == player.extension)
            return &player;
    return nullptr;
}

void play(std::string address, std::optional<MeteredEntry> entry) {
    // Whatever was being read belongs to the entry before; the buttons keep their states.
    stop_reading_aloud();
    reset_players();
    rt::Window& window = shell::main_window();
    const Player* player = player_for(address);
    if (entry) {
        parental::start_meter(entry->category, entry->name, player == nullptr);
        if (!player) {
            playback_state().media_entry_name = std::string(entry->name);
            playback_state().media_entry_category = entry->category;
        }
    }
    if (player)
        player->play(window, address);
    else
        play_media(window, address);
}

} // namespace

std::optional<std::int64_t> seconds_left_to_play() {
    rt::Window& window = shell::main_window();
    const PlaybackState& state = playback_state();
    if (state.flv_length_ms)
        return std::max<std::int64_t>(
                   *state.flv_length_ms - (rt::awake_ms() - state.flv_started_ms), 0) /
               1000;
    const auto media = window.find<rt::MediaPlayer>("播放器"_gbk);
    const std::int64_t duration = media.duration_ms();
    if (!window.control("播放器"_gbk).visible() || duration <= 0)
        return std::nullopt;
    return std::max<std::int64_t>(duration - media.position_ms(), 0) / 1000;
}

void play_item(std::string address) {
    play(std::move(address), std::nullopt);
}

void play_entry(std::string address, int category, std::string_view name) {
    play(std::move(address), MeteredEntry{category, name});
}

void play_refusal_substitute() {
    stop_reading_aloud();
    reset_players();
    play_flash(shell::main_window(), parental::refusal_substitute());
}

} // namespace playback
