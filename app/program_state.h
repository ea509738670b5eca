// The program-wide values that live from entry to exit.
#pragma once

#include <array>
#include <string>

namespace app {

struct FontRecord {
    int angle = 0, bold = 0, italic = 0, underline = 0, strike_out = 0;
    int size = 9;
    std::string face; // GBK
};

struct ProgramState {
    // List file shown by the content list, relative to the program directory ("\data\...").
    std::string current_list_path;
    // Slot k (1-150) is 1 once category button k has refreshed its catalog in this run.
    std::array<int, 150> catalog_synced{};
    std::string last_catalog_body;
    std::string service_base_url; // body of the service entry page, ends in "/"
    std::string content_base_url; // service_base_url + "lmwz/"
    int play_allowed = 0;
    std::string current_file_name;
    FontRecord reading_font;
    std::string search_results;

    int& synced_slot(int slot) { return catalog_synced.at(static_cast<size_t>(slot - 1)); }
};

// Creates the state with its initial values and registers its release at exit. Calling it
// again (tests) starts over from the initial values.
void create_program_state();
ProgramState& program_state();

} // namespace app
