// The start-up sequence run when the main window is created.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app {

void on_main_window_created();

// The service entry page: "http://" + host + "/lmxw.asp", the host being a build setting.
std::string service_entry_address();

namespace testing {
// Makes the start-up ask this host ("127.0.0.1:PORT") instead of the built-in one, until
// cleared with std::nullopt.
void set_service_host(std::optional<std::string> host);
} // namespace testing

// Skin engine: maps the carried engine at entry and applies the carried skin. Both are
// silent about failures.
bool load_skin_engine();
void attach_skin(std::span<const unsigned char> skin_resource);
namespace testing {
// Loads this engine image instead of the carried one; false, and nothing loaded, on failure.
bool load_skin_engine_from(std::span<const unsigned char> engine_image);
// Releases the engine, so that the next load starts afresh.
void unload_skin_engine();
} // namespace testing

// Starts listing the running programs for check_single_instance(), which otherwise lists them
// itself when it is called.
void begin_single_instance_check();
// Returns only when no other copy of the program runs; otherwise it tells the user and ends
// the process.
void check_single_instance();
// How many of the running executables count as a copy of the program file `own_name`: those
// equal to it, or to it with its last three characters upper-cased (exact comparison).
int count_program_copies(std::span<const std::string> running_names, std::string_view own_name);

} // namespace app
