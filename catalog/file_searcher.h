// The directory walker behind the search box: finds files by name below a folder, one search at
// a time, on a worker thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace catalog {

enum class MatchMode {
    NameContains, // the name holds the lower-cased search text (the name is taken as it is)
    NameEquals,   // the lower-cased name is the lower-cased search text
};

// Called on the walking thread with the full program path of every matching file, then once on
// the GUI thread with no path when the walk is over.
using SearchReportHandler = std::function<void(std::optional<std::string_view> path)>;

// Lives on the GUI thread; start_file_search and the destructor are called there.
class FileSearcher {
  public:
    FileSearcher() = default;
    // A walk still running is stopped and waited for; its end is never reported.
    ~FileSearcher();
    FileSearcher(const FileSearcher&) = delete;
    FileSearcher& operator=(const FileSearcher&) = delete;

    // Starts walking `start_directory` (a program path ending in "\") for files whose names
    // match `search_text`. False, and nothing starts, when the text is empty or a search runs.
    bool start_file_search(std::string_view search_text, std::string_view start_directory,
                           SearchReportHandler on_report, MatchMode mode);
    // True from the start of a search until its end report reaches the GUI thread.
    bool running() const { return running_.load(); }

  private:
    struct Search;
    void walk(const std::shared_ptr<Search>& search);
    void end_search(const std::shared_ptr<Search>& search);

    std::atomic<bool> running_{false};
    std::shared_ptr<Search> current_;
    std::thread worker_;
};

} // namespace catalog
