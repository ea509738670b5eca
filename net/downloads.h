// Background downloads of content files into a temporary name that becomes the final name
// when the file is complete.
#pragma once

#include "runtime/http.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct DownloadRecord {
    std::string url;
    int task_id = 0;
    int state = 0;         // 0 while running, 4 once complete
    std::string directory; // ends in "\"
    std::string file_name;
    std::int64_t expected_size = 0;
    std::string progress_text;
    rt::DownloadSettings settings;
    std::unique_ptr<rt::DownloadTask> engine_task;
};

struct LastDownloadRequest {
    std::string address, directory, file_name;
};

// The running downloads, in the order they were started; touched on the GUI thread only.
std::vector<DownloadRecord>& download_tasks();
const LastDownloadRequest& last_download_request();

// Deletes an old target (and an old ".tmp"), then downloads into directory + file name +
// ".tmp" in the background. A target that cannot be deleted means no download.
void start_download(std::string_view address, std::string_view directory,
                    std::string_view file_name);
int on_download_event(rt::DownloadEvent event, std::int64_t value, int task_id);
// How many downloads have failed in this run (an error answer, no answer, too large).
int download_failures();

// The most one content download may bring into "data": the build setting, unless a test chose
// another. A download over it stops, leaves no file and counts as failed.
std::int64_t content_download_limit_bytes();

namespace testing {
void set_content_download_limit(std::optional<std::int64_t> bytes);
} // namespace testing

} // namespace net
