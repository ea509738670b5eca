#include "program.h"

#include "runtime/events.h"
#include "runtime/message_box.h"
#include "runtime/termination.h"
#include "runtime/window.h"
#include "startup.h"

#include "catalog/catalog_state.h"
#include "catalog/category_buttons.h"
#include "catalog/name_categories.h"
#include "catalog/search_box.h"
#include "net/service_address.h"
#include "net/update.h"
#include "parental/end_of_play.h"
#include "parental/lock_link.h"
#include "parental/lock_settings_copy.h"
#include "parental/parents_page.h"
#include "parental/play_time_policy.h"
#include "parental/play_time_state.h"
#include "parental/settings_panel.h"
#include "playback/download_progress.h"
#include "playback/flv_page.h"
#include "playback/list_activation.h"
#include "playback/media_transport.h"
#include "playback/play_failure.h"
#include "playback/play_item.h"
#include "playback/playback_state.h"
#include "playback/text_panel.h"
#include "playback/volume.h"
#include "playback/window_geometry.h"
#include "shell/category_lookup.h"
#include "shell/layouts.h"
#include "shell/main_window.h"
#include "shell/version_label.h"

namespace app {

void run_end_steps() {
    // What plays ends, and the lock keeps the time it saw and today's seconds.
    parental::close_lock();
    net::discard_update_download();
    rt::end_process(0);
}

void bind_main_window_handlers(rt::Window& window) {
    shell::set_category_lookup(catalog::categories_listing);
    shell::set_shown_category(catalog::shown_list_category);
    shell::set_catalog_check(catalog::catalog_readable);
    shell::set_restriction_check(parental::categories_restricted);
    shell::set_open_check(parental::category_open);
    parental::set_settings_changed_action(catalog::mark_category_buttons);
    // When the parent chose that play stops at its end: the entry ends, the players reset, the
    // child is told why and the opening animation plays.
    parental::set_stop_play_action([](const std::string& words) {
        playback::reset_players();
        rt::message_box(words);
        playback::play_refusal_substitute();
    });
    // Media with a length of its own plays out no longer than that at the end of play.
    parental::set_length_left_source(playback::seconds_left_to_play);
    // A video in the FLV window would stand over the prompt and the panel.
    parental::set_uncover_action(playback::hide_flv_player);
    window.bind(rt::WindowEvent::Created, on_main_window_created);
    window.bind(rt::WindowEvent::Destroying, run_end_steps);
    catalog::bind_category_buttons(window);
    catalog::bind_search_box(window);
    parental::bind_settings_panel(window);
    parental::bind_parents_page(window);
    parental::bind_play_time_timer(window);
    net::bind_update_timer(window);
    playback::bind_content_list(window);
    playback::bind_play_failures(window);
    playback::bind_media_transport(window);
    playback::bind_download_progress(window);
    playback::bind_text_panel(window);
    playback::bind_volume_slider(window);
    playback::bind_window_geometry(window);
}

void create_program_state() {
    catalog::reset_catalog_state();
    net::reset_service_address();
    net::reset_update_state();
    parental::reset_play_time_state();
    playback::reset_playback_state();
}

void name_the_application() {
    rt::set_application_display_name(shell::program_name());
}

int run_program() {
    begin_single_instance_check();
    create_program_state();
    load_skin_engine();
    rt::init_application();
    name_the_application();
    // Asked to end from outside (SIGTERM, SIGINT, SIGHUP, the session's end): the same end as
    // closing the window.
    rt::on_termination_request(run_end_steps);
    rt::Window window(shell::main_window_layout());
    shell::set_main_window(&window);
    bind_main_window_handlers(window);
    window.load();
    int exit_code = rt::run_message_loop();
    shell::set_main_window(nullptr);
    return exit_code;
}

} // namespace app
