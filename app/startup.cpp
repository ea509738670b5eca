#include "startup.h"

#include "build_settings.h"
#include "carried_skin.h"
#include "catalog/catalog_state.h"
#include "catalog/content_list.h"
#include "net/gateway.h"
#include "net/http.h"
#include "net/service_address.h"
#include "net/service_paths.h"
#include "net/update.h"
#include "opening_poster.h"
#include "parental/lock_link.h"
#include "parental/play_time_policy.h"
#include "parental/play_time_state.h"
#include "parental/settings_file.h"
#include "parental/settings_panel.h"
#include "playback/play_item.h"
#include "playback/volume.h"
#include "runtime/controls/players.h"
#include "runtime/files.h"
#include "runtime/random.h"
#include "runtime/text.h"
#include "runtime/web_site.h"
#include "runtime/window.h"
#include "shell/main_window.h"
#include "shell/version_label.h"

namespace app {

using namespace rt::literals;

namespace {
std::optional<std::string> service_host_for_tests;
}

std::string service_entry_address() {
    return "http://" + service_host_for_tests.value_or(build_settings::service_host) + "/" +
           net::service_paths::entry_page;
}

namespace testing {
void set_service_host(std::optional<std::string> host) {
    service_host_for_tests = std::move(host);
}
} // namespace testing

void on_main_window_created() {
    using namespace net::service_paths;
    net::ServiceAddress& service = net::service_address();
    rt::Window& window = shell::main_window();
    // Every network request before the window shows ends by this moment: a service that
    // accepts connections and never answers must not keep the window away.
    const net::RequestDeadline network_deadline = net::RequestDeadline::for_startup();

    // 1. Learn the service base address. Only an http(s) base is believed: the views and
    // players take every address from it, and their pages may navigate only to its site.
    service.service_base_url =
        net::accepted_service_base(net::http_read_bytes(service_entry_address(), network_deadline));
    rt::set_web_site(service.service_base_url);
    // 2. The settings panel's information page.
    window.find<rt::HtmlView>("超文本浏览框4"_gbk)
        .navigate(service.service_base_url + content_folder + "gy.htm");
    // 3. Skin.
    attach_skin(skin::carried_skin_resource());
    // 4. One copy only.
    check_single_instance();
    // 5. Gateway and server clock; the result is not examined.
    net::gateway_connect(service.service_base_url + gateway_folder, gateway_script, window,
                         network_deadline);
    // 6.
    parental::play_time_state().play_allowed = 1;
    // 7. Master volume; without it the program ends here.
    if (!playback::init_volume())
        return;
    // 8.
    service.content_base_url = service.service_base_url + content_folder;
    // The catalogs and every download go into "data": a program started from a new folder
    // makes its own, or nothing it fetches would be kept.
    rt::make_directory(rt::program_directory() + "\\data");
    // 9. The first catalog, from disk only: its button's first press still refreshes it.
    catalog::catalog_state().current_list_path = "\\data\\儿童故事.ini"_gbk;
    catalog::fill_list_from_catalog();
    // 10. Opening animation. Without the service and without a copy in "data" (a first start
    // offline), the one beside the program plays rather than a black stage.
    // Until the Flash runtime has started, its first frame stands in the player's place.
    window.find<rt::FlashPlayer>("Flash播放器1"_gbk)
        .set_poster(opening_poster_picture(), opening_poster_movie_sha256());
    std::string opening = playback::resolve_named_content("ks.swf", network_deadline);
    if (opening.starts_with(rt::program_directory()) && !rt::file_exists(opening))
        opening = parental::refusal_substitute();
    playback::play_item(opening);
    // 11.
    window.set_caption(shell::main_window_caption(shell::version_label()));
    // 12. The update check fires once, 200 ms from now.
    window.find<rt::Timer>("时钟3"_gbk).set_interval_ms(200);
    // 13.
    rt::seed_random_from_clock();
    // 14.
    net::set_scrambler_keys(build_settings::scrambler_keys);
    // 15. The recent list. A missing recent list must not reset the parent's settings, so
    // only the settings file's own absence (step 16) creates them.
    const std::string directory = rt::program_directory();
    if (!rt::file_exists(directory + "\\cy.txt"))
        rt::write_file(directory + "\\cy.txt", "");
    // 16. The lock's settings onto the panel: the lock in this process makes "peizi.ini" with a
    // fresh install's settings where there is none.
    parental::load_parental_settings();
    // The lock keeps the time it saw at its first look, not only two seconds from now.
    parental::lock_tick();
    // A first start: the parent is shown where to set a password of their own.
    parental::show_password_hint_if_due();
    // 17. The play-time check every two seconds.
    window.find<rt::Timer>("时钟4"_gbk).set_interval_ms(2000);
}

} // namespace app
