#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "runtime/processes.h"
#include "runtime/text.h"
#include "startup.h"

#include <algorithm>
#include <future>
#include <vector>

namespace app {

namespace {
// The running programs, listed on a worker from the program's entry on: reading every
// process's executable link takes milliseconds the window would otherwise wait for.
std::future<std::vector<std::string>> early_listing;
} // namespace

void begin_single_instance_check() {
    early_listing = std::async(std::launch::async, rt::running_executable_names);
}

int count_program_copies(std::span<const std::string> running_names, std::string_view own_name) {
    std::string upper_tail(own_name);
    size_t tail_start = upper_tail.size() >= 3 ? upper_tail.size() - 3 : 0;
    // Only the last three characters change, and only a to z: "play.exe" also matches "play.EXE"
    // but not "PLAY.EXE". A name shorter than three is upper-cased whole.
    std::transform(upper_tail.begin() + static_cast<std::ptrdiff_t>(tail_start), upper_tail.end(),
                   upper_tail.begin() + static_cast<std::ptrdiff_t>(tail_start),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
    return static_cast<int>(
        std::count_if(running_names.begin(), running_names.end(), [&](const std::string& name) {
            return name == own_name || name == upper_tail;
        }));
}

void check_single_instance() {
    using namespace rt::literals;
    std::vector<std::string> names =
        early_listing.valid() ? early_listing.get() : rt::running_executable_names();
    if (count_program_copies(names, rt::program_file_name()) < 2)
        return;
    rt::message_box("该程序已经运行"_gbk, "出错"_gbk, rt::MessageIcon::Error);
    rt::end_process(0);
}

} // namespace app
