#include "file_searcher.h"

#include "name_match.h"
#include "runtime/directories.h"
#include "runtime/events.h"

namespace catalog {

// What one search holds; shared by the walking thread and the end report posted to the GUI.
struct FileSearcher::Search {
    std::string text; // lower-cased
    std::string start_directory;
    SearchReportHandler on_report;
    MatchMode mode;
    // Set when the searcher goes away: the walk stops and its end report is dropped.
    std::atomic<bool> abandoned{false};

    bool matches(std::string_view name) const {
        if (mode == MatchMode::NameEquals)
            return lower_ascii_letters(name) == text;
        return contains_at_character_start(name, text);
    }
};

FileSearcher::~FileSearcher() {
    if (current_)
        current_->abandoned = true;
    if (worker_.joinable())
        worker_.join();
}

bool FileSearcher::start_file_search(std::string_view search_text, std::string_view start_directory,
                                     SearchReportHandler on_report, MatchMode mode) {
    if (search_text.empty() || running_)
        return false;
    // The previous worker posted its end report as its last act; it is gone or about to be.
    if (worker_.joinable())
        worker_.join();
    auto search = std::make_shared<Search>();
    search->text = lower_ascii_letters(search_text);
    search->start_directory = start_directory;
    search->on_report = std::move(on_report);
    search->mode = mode;
    current_ = search;
    running_ = true;
    worker_ = std::thread([this, search] { walk(search); });
    return true;
}

void FileSearcher::walk(const std::shared_ptr<Search>& search) {
    rt::walk_directory_tree(search->start_directory, [&search](const rt::DirectoryEntry& entry) {
        if (search->abandoned.load(std::memory_order_relaxed))
            return false;
        if (entry.is_file && search->matches(entry.name)) {
            std::string path;
            path.reserve(entry.directory.size() + entry.name.size());
            path.append(entry.directory).append(entry.name);
            search->on_report(path);
        }
        return true;
    });
    if (!search->abandoned)
        rt::post_to_gui([this, search] { end_search(search); });
}

void FileSearcher::end_search(const std::shared_ptr<Search>& search) {
    // Runs on the GUI thread, as does the destructor, so an abandoned search is seen here
    // before `this` could have gone.
    if (search->abandoned)
        return;
    // The search counts as running until its end report is here, so a new search never fills
    // the results while this one's end still has to read them.
    running_ = false;
    search->on_report(std::nullopt);
}

} // namespace catalog
