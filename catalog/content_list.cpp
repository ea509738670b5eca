#include "content_list.h"

#include "build_settings.h"
#include "catalog_format.h"
#include "catalog_state.h"
#include "net/content_name.h"
#include "net/http.h"
#include "net/service_address.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "shell/main_window.h"

namespace catalog {
namespace {

using namespace rt::literals;

constexpr std::string_view data_folder = "\\data\\";

// Counts fills; a fill that sees a newer one started (while it let events run) stops, so the
// list shows the later fill only.
unsigned fill_generation = 0;

void fill_list(bool scrambled) {
    const std::string directory = rt::program_directory();
    const std::string list_file = directory + catalog_state().current_list_path;
    if (!rt::file_exists(list_file))
        return;

    rt::ListView list = shell::main_window().find<rt::ListView>("超级列表框1"_gbk);
    const unsigned generation = ++fill_generation;
    list.remove_all_rows();

    std::string text = rt::read_file(list_file);
    if (scrambled)
        text = unscramble_catalog(text, catalog_key());
    if (generation != fill_generation)
        return; // the key message let a newer fill run

    const std::string data_directory = directory + "\\data\\";
    for (std::string_view name : split_list_lines(text)) {
        // A name that leads out of the data folder would be played, read and asked of the
        // service by that path: it gets no row.
        if (!net::stays_in_data_folder(name))
            continue;
        int row = list.add_row();
        std::string local = data_directory + std::string(name);
        if (rt::file_size(local) >= smallest_local_file) {
            list.set_cell(row, address_column, local);
            list.set_cell(row, status_column, "");
        } else {
            list.set_cell(row, address_column,
                          net::service_address().content_base_url + std::string(name));
            list.set_cell(row, status_column, "*");
        }
        list.set_cell(row, title_column, content_title(name));
        rt::process_pending_events();
        if (generation != fill_generation)
            return;
    }
}

} // namespace

const char* catalog_key() {
    return build_settings::catalog_key;
}

std::string unscramble_catalog(std::string_view stored, std::string_view key) {
    UnscrambledCatalog result = unscramble_catalog_text(stored, key);
    if (!result.key_ok)
        rt::message_box("密码错误，请核对！"_gbk);
    return std::move(result.body);
}

void fill_list_from_catalog() {
    fill_list(true);
}

void fill_list_from_plain_list() {
    fill_list(false);
}

bool refresh_catalog(std::string_view list_path_given) {
    // A copy: callers pass current_list_path itself, which a press during the GET changes.
    const std::string list_path(list_path_given);
    // The catalog's name on the service is its list path without "\data\".
    std::string_view catalog_name = list_path.size() > data_folder.size()
                                        ? std::string_view(list_path).substr(data_folder.size())
                                        : "";
    net::HttpReply reply =
        net::http_get(net::service_address().content_base_url + std::string(catalog_name));
    catalog_state().last_catalog_body = reply.body;
    rt::process_pending_events();

    const std::string directory = rt::program_directory();
    const std::string local = directory + list_path;
    // Only a 200 brings a catalog: any other status came with a page about the failure, and a
    // page saying "无法" or a body too short to hold a name is no catalog either. Nothing is
    // stored then, not even an empty file, so that the next press asks again.
    const std::string& body = reply.body;
    const bool answered =
        reply.status == 200 && body.size() > 10 && body.find("无法"_gbk) == std::string::npos;
    // A catalog of the same length is taken as unchanged.
    if (answered && static_cast<std::int64_t>(body.size()) != rt::file_size(local)) {
        rt::make_directory(directory + "\\data");
        rt::write_file(local, body);
    }
    // While the answer was awaited another list may have been chosen; it stays on show.
    if (catalog_state().current_list_path != list_path)
        return answered;
    if (rt::file_exists(local))
        fill_list_from_catalog();
    else // no catalog of this category yet: its list shows nothing, not the previous one's rows
        shell::main_window().find<rt::ListView>("超级列表框1"_gbk).remove_all_rows();
    return answered;
}

} // namespace catalog
