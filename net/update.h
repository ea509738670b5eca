// The online update: asked once shortly after start-up, downloaded in a small progress window,
// checked, and started in place of the running program.
#pragma once

#include "runtime/http.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rt {
class Window;
}

namespace net {

struct UpdateState {
    int update_check_running = 0;
    std::string update_address;
    // Where the Part's program keeps the package: the program directory + "\" + its name. The
    // download itself lands in `private_folder` under that name and is checked there.
    std::string update_file;
    int update_connections = 1;
    std::int64_t update_total_size = 0;
    int update_finished = 0;
    std::unique_ptr<rt::DownloadTask> update_task;
    rt::DownloadSettings update_settings;
    std::unique_ptr<rt::Window> update_window;
    std::string private_folder; // only this user may enter it; no final "\"
};

UpdateState& update_state();
void reset_update_state();

// 时钟3 fires once: its tick stops the timer, then checks for an update.
void bind_update_timer(rt::Window& window);
void check_for_update();
void open_update_window(std::string_view address, std::string_view file_path, int connections);
void on_update_window_created();
int on_update_download_event(rt::DownloadEvent event, std::int64_t value, int task_id);
void on_update_timer();

// "3.25MB" for 3407872 bytes: megabytes to two decimals, written as short as they go.
std::string megabytes_text(std::int64_t bytes);
// "1.5K/s" for 1536 bytes a second.
std::string speed_text(std::int64_t bytes_per_second);
// The message shown when a downloaded program fails its check (GBK).
std::string update_refused_message();

} // namespace net
