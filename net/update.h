// The online update: asked once shortly after start-up, downloaded in a small progress window,
// checked, and started in place of the running program.
#pragma once

#include "runtime/http.h"

#include <cstdint>
#include <memory>
#include <optional>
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
    // Only this user may enter it; no final "\". Removed, and emptied here, on every way the
    // update ends: refused, started, failed, its window closed, the program closing.
    std::string private_folder;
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

// Stops the update's download and removes its private folder with everything in it; the
// window, if any, stays as it is.
void discard_update_download();

// "3.25MB" for 3407872 bytes: megabytes to two decimals, written as short as they go.
std::string megabytes_text(std::int64_t bytes);
// "1.5K/s" for 1536 bytes a second.
std::string speed_text(std::int64_t bytes_per_second);

// The most an update may download, and the most its archive may unpack: the build setting,
// unless a test chose another.
std::int64_t update_download_limit_bytes();

namespace testing {
void set_update_download_limit(std::optional<std::int64_t> bytes);
} // namespace testing

} // namespace net
