#include "downloads.h"

#include "build_settings.h"
#include "runtime/files.h"

#include <algorithm>

namespace net {
namespace {
std::vector<DownloadRecord> tasks;
LastDownloadRequest last_request;
int failures = 0;
std::optional<std::int64_t> chosen_limit_bytes;

// Deletes the file when it exists; false when it exists and stays.
bool clear_target(const std::string& path) {
    return !rt::file_exists(path) || rt::delete_file(path);
}
} // namespace

std::vector<DownloadRecord>& download_tasks() {
    return tasks;
}
const LastDownloadRequest& last_download_request() {
    return last_request;
}

void start_download(std::string_view address, std::string_view directory,
                    std::string_view file_name) {
    last_request = {std::string(address), std::string(directory), std::string(file_name)};
    std::string target_directory(directory);
    if (target_directory.empty() || target_directory.back() != '\\')
        target_directory += '\\';
    const std::string final_path = target_directory + std::string(file_name);
    // A task already writing this target keeps it: deleting its temporary file under it
    // would let its rename put the newer task's unfinished file under the final name.
    for (const DownloadRecord& running : tasks)
        if (running.directory + running.file_name == final_path)
            return;
    if (!clear_target(final_path) || !clear_target(final_path + ".tmp"))
        return;

    DownloadRecord& record = tasks.emplace_back();
    record.url = std::string(address);
    record.directory = target_directory;
    record.file_name = std::string(file_name);
    record.settings.first_setting = 4096;
    record.settings.address = record.url;
    record.settings.target_path = final_path + ".tmp";
    // A service that sends without end must not fill the disk: the component stops at the
    // bound, deletes what it wrote and reports a failure like any other.
    record.settings.most_bytes = content_download_limit_bytes();
    record.settings.on_event = on_download_event;
    record.engine_task = std::make_unique<rt::DownloadTask>();
    record.engine_task->start(record.settings);
}

int download_failures() {
    return failures;
}

std::int64_t content_download_limit_bytes() {
    return chosen_limit_bytes.value_or(std::int64_t{build_settings::content_download_limit_mib} *
                                       1024 * 1024);
}

namespace testing {
void set_content_download_limit(std::optional<std::int64_t> bytes) {
    chosen_limit_bytes = bytes;
}
} // namespace testing

int on_download_event(rt::DownloadEvent event, std::int64_t value, int task_id) {
    auto record = std::find_if(tasks.begin(), tasks.end(), [task_id](const DownloadRecord& r) {
        return r.engine_task && r.engine_task->id() == task_id;
    });
    if (record == tasks.end())
        return 0;
    switch (event) {
    case rt::DownloadEvent::SizeKnown:
        record->task_id = task_id;
        record->expected_size = value;
        record->state = 0;
        break;
    case rt::DownloadEvent::Complete:
        if (record->expected_size == value) {
            record->state = 4;
            record->progress_text = "100%";
            const std::string final_path = record->directory + record->file_name;
            rt::rename_file(final_path + ".tmp", final_path);
        } else {
            ++failures; // cut short: the copy stays a ".tmp" and is fetched again next time
        }
        break;
    case rt::DownloadEvent::Resumed:
        record->state = 0;
        break;
    case rt::DownloadEvent::Failed:
        ++failures;
        break;
    case rt::DownloadEvent::Finished:
        tasks.erase(record); // releases the task
        break;
    default:
        break;
    }
    return 0;
}

} // namespace net
