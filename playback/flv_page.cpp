/*
 * Generates an HTML page that embeds a Flash video player for one address, writes it to the
 * program folder and shows it in a separate window owned by the caller's window. The window lives
 * in the shared PlaybackState: the first show creates and loads it, and later shows reuse it.
 * Geometry goes into the same state first, because the window's Created handler reads it from
 * there. Hiding empties the view but keeps the window.
 */
#include "flv_page.h"

#include "build_settings.h"
#include "playback_state.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/layouts.h"

namespace playback {
namespace {

using namespace rt::literals;

constexpr std::string_view crlf = "\r\n";

// The five characters that could end the attribute or add markup, percent-encoded; every
// other byte stays as it is.
std::string flash_var_value(std::string_view address) {
    std::string value;
    value.reserve(address.size());
    for (char c : address) {
        switch (c) {
        case '&':
            value += "%26";
            break;
        case '\'':
            value += "%27";
            break;
        case '"':
            value += "%22";
            break;
        case '<':
            value += "%3C";
            break;
        case '>':
            value += "%3E";
            break;
        default:
            value += c;
        }
    }
    return value;
}

// Suppresses the context menu and right-button presses, so the child cannot open the
// browser's or the player's menu. Lines joined by CR LF, none after the last.
constexpr const char* context_menu_script[] = {
    "<script language=\"JavaScript\"> ",
    "<!-- ",
    "",
    "if (window.Event) ",
    "document.captureEvents(Event.MOUSEUP); ",
    "",
    "function nocontextmenu() ",
    "{ ",
    "event.cancelBubble = true ",
    "event.returnValue = false; ",
    "",
    "return false; ",
    "} ",
    "",
    "function norightclick(e) ",
    "{ ",
    "if (window.Event) ",
    "{ ",
    "if (e.which == 2 || e.which == 3) ",
    "return false; ",
    "} ",
    "else ",
    "if (event.button == 2 || event.button == 3) ",
    "{ ",
    "event.cancelBubble = true ",
    "event.returnValue = false; ",
    "return false; ",
    "} ",
    "",
    "} ",
    "",
    "document.oncontextmenu = nocontextmenu; // for IE5+ ",
    "document.onmousedown = norightclick; // for all others ",
    "file://--> ",
    "</script> ",
};

std::string player_page_path() {
    return rt::program_directory() + "\\index.htm";
}

std::string player_page_address() {
    // Names the same file as player_page_path, with a forward slash before the name; this form
    // goes to navigate, the other to write_file.
    return rt::program_directory() + "/index.htm";
}

// Places the window from the stored geometry when it is loaded.
void on_flv_player_window_created() {
    PlaybackState& state = playback_state();
    const FlvPlayerGeometry& geometry = state.flv_player_geometry;
    rt::Window& window = *state.flv_player_window;
    window.resize_outer(geometry.width, geometry.height);
    // The offsets count from the owner's outer corner: an owner at 100 with a left offset of 20
    // puts the window at 120.
    window.move_to(geometry.owner->left() + geometry.left_offset,
                   geometry.owner->top() + geometry.top_offset);
    rt::Control view = window.control("超文本浏览框1"_gbk);
    view.set_width(geometry.width);
    view.set_height(geometry.height);
}

} // namespace

std::string build_player_page(std::string_view address, int width, int height) {
    const char* style_lines[] = {
        "<style type='text/css'>",
        "<!--",
        "body {",
        "border:0;",
        "overflow:hidden;",
        "margin-left: 0px;",
        "margin-top: 0px;",
        "margin-right: 0px;",
        "margin-bottom: 0px;",
        "}",
        "-->",
    };
    std::string page;
    for (const char* line : style_lines)
        (page += line) += crlf;
    page += "</style><object classid='clsid:D27CDB6E-AE6D-11cf-96B8-444553540000' codebase='";
    page += std::string("http://") + build_settings::flash_cabinet_host +
            "/pub/shockwave/cabs/flash/swflash.cab";
    page += "#version=7,0,19,0' width='" + std::to_string(width) + "' height='" +
            std::to_string(height) + "'>";
    page += crlf;
    page += "<param name='quality' value='high' />";
    page += crlf;
    page += "<param name='allowFullScreen' value='true'/>";
    page += crlf;
    // The movie name is relative, so it resolves beside index.htm in the program folder;
    // show_flv_page lists that same file as readable.
    page += "<param name='movie' value='Flvplayer.swf' />";
    page += crlf;
    // The address shares one string with the other variables, parted by ampersands and enclosed in
    // single quotes. Encoding turns a&b.flv into a%26b.flv, so the rest of the name is not taken
    // for a new variable.
    page += "<param name='FlashVars' value='vcastr_file=" + flash_var_value(address) +
            "&IsAutoPlay=1&BarPosition=1&IsContinue=1&BufferTime=3' />";
    page += crlf;
    page += "</object>";
    page += crlf;
    bool first = true;
    for (const char* line : context_menu_script) {
        // The line break goes before each script line except the first, which leaves the page
        // without a trailing one.
        if (!first)
            page += crlf;
        page += line;
        first = false;
    }
    return page;
}

void show_flv_page(std::string_view address, int left_offset, int top_offset, int width, int height,
                   rt::Window& owner) {
    PlaybackState& state = playback_state();
    // Must be stored before load() below, as the Created handler takes size and position from it.
    // The owner is kept as a plain pointer, so it has to be alive when that handler runs.
    state.flv_player_geometry = {left_offset, top_offset, width, height, &owner};
    // Address and size are written into the page itself, so the file is rewritten for each video
    // and must be complete before navigate opens it.
    rt::write_file(player_page_path(), build_player_page(address, width, height));
    if (!state.flv_player_window) {
        state.flv_player_window =
            std::make_unique<rt::Window>(shell::flv_player_window_layout(), &owner);
        // Bound before load(), so the handler is in place when the window is created.
        state.flv_player_window->bind(rt::WindowEvent::Created, on_flv_player_window_created);
        state.flv_player_window->load();
    } else {
        state.flv_player_window->show();
    }
    // The page reads its player movie and, when the video is on the computer, the video.
    std::vector<std::string> readable = {rt::program_directory() + "\\Flvplayer.swf"};
    // A video whose address begins with the program folder joins the readable list; for a web
    // address the list holds just the player movie.
    if (address.starts_with(rt::program_directory()))
        readable.emplace_back(address);
    state.flv_player_window->find<rt::HtmlView>("超文本浏览框1"_gbk)
        .navigate(player_page_address(), readable);
}

void hide_flv_player() {
    PlaybackState& state = playback_state();
    // The pointer is null until the first FLV is shown, and reset_players calls this for other
    // kinds of entry too.
    if (!state.flv_player_window)
        return;
    state.flv_player_window->hide();
    state.flv_player_window->find<rt::HtmlView>("超文本浏览框1"_gbk).navigate("");
}

bool flv_player_loaded() {
    // Tells whether the window exists, not whether it is visible: it stays true after
    // hide_flv_player.
    return playback_state().flv_player_window != nullptr;
}

} // namespace playback
