#include "update.h"

#include "build_settings.h"
#include "net/gateway.h"
#include "net/gateway_codec.h"
#include "net/update_install.h"
#include "net/update_refusal.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "runtime/zip_archive.h"
#include "shell/layouts.h"
#include "shell/main_window.h"
#include "shell/version_label.h"

#include <charconv>
#include <cmath>

namespace net {

using namespace rt::literals;

namespace {

std::string shortest_decimal(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool is_zip_address(std::string_view address) {
    if (address.size() < 3)
        return false;
    std::string_view tail = address.substr(address.size() - 3);
    return tail == "zip" || tail == "Zip" || tail == "ZIP";
}

// The part after the last "\" of a program path.
std::string_view file_name_of(std::string_view path) {
    std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

rt::Window& update_window() {
    return *update_state().update_window;
}

struct UpdateSeams {
    std::optional<std::int64_t> download_limit_bytes;
};

UpdateSeams& seams() {
    static UpdateSeams s;
    return s;
}

void remove_private_folder() {
    UpdateState& state = update_state();
    if (!state.private_folder.empty())
        rt::remove_directory_tree(state.private_folder);
    state.private_folder.clear();
}

// The download is of no further use: its folder goes first, then the parent is told why.
void refuse(UpdateRefusal refusal) {
    remove_private_folder();
    rt::message_box(update_refusal_message(refusal));
}

// An update package holds the program and perhaps a few files beside it; nothing it brings
// may unpack to more than the download itself may be, nor unpack far beyond its own size the
// way no program compresses.
rt::ZipLimits update_archive_limits() {
    rt::ZipLimits limits;
    limits.most_entries = 1000;
    limits.most_bytes = update_download_limit_bytes();
    limits.most_bytes_per_archive_byte = 100;
    return limits;
}

std::optional<UpdateRefusal> refusal_for(rt::ZipEntryExtraction extraction) {
    switch (extraction) {
    case rt::ZipEntryExtraction::Extracted:
        return std::nullopt;
    case rt::ZipEntryExtraction::NotFound:
        return UpdateRefusal::NoProgram;
    case rt::ZipEntryExtraction::OverLimits:
        return UpdateRefusal::TooLarge;
    case rt::ZipEntryExtraction::Damaged:
        break;
    }
    return UpdateRefusal::DamagedArchive;
}

void start_downloaded_program(const std::string& program) {
    UpdateRefusal refusal =
        start_verified_update(program, build_settings::file_version, remove_private_folder);
    refuse(refusal);
}

} // namespace

UpdateState& update_state() {
    // Never destroyed: the window it holds must not outlive the toolkit at exit.
    static auto* state = new UpdateState;
    return *state;
}

void reset_update_state() {
    discard_update_download();
    UpdateState& state = update_state();
    state.update_window.reset();
    state.update_task.reset();
    state = UpdateState{};
}

void bind_update_timer(rt::Window& window) {
    window.bind("时钟3"_gbk, rt::ControlEvent::Tick, [&window] {
        window.find<rt::Timer>("时钟3"_gbk).set_interval_ms(0);
        check_for_update();
    });
}

void check_for_update() {
    UpdateState& state = update_state();
    if (state.update_check_running == 1)
        return;
    state.update_check_running = 1;
    // Steps that give up fall through to clearing the flag.
    [&] {
        std::string own = shell::version_label();
        std::string reply = db_select("sys", "版本,下载地址"_gbk, "");
        if (reply.size() <= 1)
            return;
        std::vector<std::string> rows = split_text(reply, "々☆"_gbk);
        if (rows.size() < 2)
            return;
        std::vector<std::string> fields = split_text(rows[1], "々"_gbk);
        if (fields.size() < 2 || fields[0] == own)
            return;
        if (rt::message_box("版本不是最新版本，是否要更新"_gbk, "提示"_gbk, rt::MessageIcon::None,
                            rt::MessageButtons::YesNo) != rt::MessageAnswer::Yes)
            return;
        const std::string& address = fields[1];
        std::vector<std::string> address_parts = split_text(address, "/");
        std::string name = address_parts.empty() ? std::string() : address_parts.back();
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of("\\:") != std::string::npos)
            return;
        rt::process_pending_events();
        open_update_window(address, rt::program_directory() + "\\" + name, 0);
    }();
    state.update_check_running = 0;
}

void open_update_window(std::string_view address, std::string_view file_path, int connections) {
    UpdateState& state = update_state();
    state.update_address = address;
    state.update_file = file_path;
    state.update_connections = connections >= 1 && connections <= 10 ? connections : 1;
    // A second update window replaces the first one; its download ends with it.
    discard_update_download();
    state.update_window.reset();
    rt::Window* owner = shell::has_main_window() ? &shell::main_window() : nullptr;
    state.update_window = std::make_unique<rt::Window>(shell::update_window_layout(), owner);
    rt::Window& window = *state.update_window;
    window.bind(rt::WindowEvent::Created, on_update_window_created);
    window.bind("时钟1"_gbk, rt::ControlEvent::Tick, on_update_timer);
    // Closed by the user, the window stops acting. Nothing would act on the download any
    // more, so it stops too and its folder goes.
    window.bind(rt::WindowEvent::Destroying, [&window] {
        window.find<rt::Timer>("时钟1"_gbk).set_interval_ms(0);
        discard_update_download();
    });
    // Over the middle of the main window, where the child and the parent are looking.
    if (owner)
        window.move_to(owner->left() + (owner->width() - window.width()) / 2,
                       owner->top() + (owner->height() - window.height()) / 2);
    window.load();
}

void on_update_window_created() {
    UpdateState& state = update_state();
    // The toolkit draws the controls in the system's style already.
    if (rt::download_initialise(20480, 1000, 1) != 1) {
        rt::message_box("网络错误"_gbk);
        return;
    }
    // The package downloads into a fresh private folder, never straight into the program
    // directory: nothing unchecked may replace the program's own files there.
    state.private_folder = rt::make_private_temp_directory();
    if (state.private_folder.empty()) {
        rt::message_box("网络错误"_gbk);
        return;
    }
    state.update_settings.address = state.update_address;
    state.update_settings.first_setting = 4096;
    state.update_settings.connections = state.update_connections;
    state.update_settings.target_path =
        state.private_folder + "\\" + std::string(file_name_of(state.update_file));
    state.update_settings.on_event = on_update_download_event;
    state.update_settings.most_bytes = update_download_limit_bytes();
    state.update_task = std::make_unique<rt::DownloadTask>();
    state.update_task->start(state.update_settings);
}

int on_update_download_event(rt::DownloadEvent event, std::int64_t value, int) {
    UpdateState& state = update_state();
    if (!state.update_window)
        return 0;
    if (event == rt::DownloadEvent::SizeKnown) {
        state.update_total_size = value;
        update_window().control("标签1"_gbk).set_text(megabytes_text(value));
    } else if (event == rt::DownloadEvent::Complete) {
        state.update_finished = 1;
    } else if (event == rt::DownloadEvent::TooLarge) {
        refuse(UpdateRefusal::TooLarge);
    } else if (event == rt::DownloadEvent::Failed) {
        // Nothing came to act on; the window keeps showing the last progress.
        remove_private_folder();
    }
    return 0;
}

void on_update_timer() {
    UpdateState& state = update_state();
    if (!state.update_window || !state.update_task)
        return;
    rt::Window& window = update_window();
    std::int64_t received = state.update_task->bytes_received();
    // Until the size is known the bar stays at 0; a server that sends more than it announced
    // leaves it full.
    int position = 0;
    if (state.update_total_size > 0)
        position =
            static_cast<int>(std::min<std::int64_t>(received * 100 / state.update_total_size, 100));
    auto bar = window.find<rt::RangeControl>("进度"_gbk);
    bar.set_position(position);
    window.control("百分"_gbk)
        .set_text("提示：发现新版本，更新中，请稍后...进度："_gbk + std::to_string(bar.position()) +
                  "%");
    std::int64_t remaining = std::max<std::int64_t>(state.update_total_size - received, 0);
    std::int64_t speed = state.update_task->speed_bytes_per_second();
    // Without a speed there is no remaining time to tell.
    window.control("标签4"_gbk)
        .set_text(speed > 0 ? std::to_string(remaining / speed) + "秒"_gbk : std::string());
    window.control("速度"_gbk).set_text(speed_text(speed));

    if (state.update_finished != 1)
        return;
    state.update_finished = 0;
    std::string_view name = file_name_of(state.update_file);
    std::string downloaded = state.private_folder + "\\" + std::string(name);
    if (!is_zip_address(state.update_address)) {
        start_downloaded_program(downloaded);
        return;
    }
    // Only the program is taken from the archive, and only into the private folder: the
    // archive's other files never reach the disk.
    std::string program_name = std::string(name.substr(0, name.size() - 3)) + "exe";
    rt::ZipEntryExtraction extraction = rt::extract_zip_entry(
        downloaded, program_name, state.private_folder, update_archive_limits());
    if (std::optional<UpdateRefusal> refusal = refusal_for(extraction)) {
        refuse(*refusal);
        return;
    }
    start_downloaded_program(state.private_folder + "\\" + program_name);
}

void discard_update_download() {
    UpdateState& state = update_state();
    state.update_task.reset(); // stops the transfer; no further events
    remove_private_folder();
}

std::string megabytes_text(std::int64_t bytes) {
    double megabytes = std::round(static_cast<double>(bytes) / 1048576.0 * 100.0) / 100.0;
    return shortest_decimal(megabytes) + "MB";
}

std::string speed_text(std::int64_t bytes_per_second) {
    return shortest_decimal(static_cast<double>(bytes_per_second) / 1024.0) + "K/s";
}

std::int64_t update_download_limit_bytes() {
    if (seams().download_limit_bytes)
        return *seams().download_limit_bytes;
    return std::int64_t{build_settings::update_download_limit_mib} * 1024 * 1024;
}

namespace testing {
void set_update_download_limit(std::optional<std::int64_t> bytes) {
    seams().download_limit_bytes = bytes;
}
} // namespace testing

} // namespace net
