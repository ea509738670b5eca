/*
 * Answers questions about categories from the stored catalogs, which are read and unscrambled
 * again on each call without any message to the user. Bar categories are looked up by their own
 * catalog path, while all topic catalogs together stand for the one parenting flag. The shown
 * list's category comes from the shared current list path alone, without reading a file.
 */
#include "name_categories.h"

#include "catalog_format.h"
#include "catalog_state.h"
#include "category_buttons.h"
#include "content_list.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "shell/category_tables.h"

#include <algorithm>

namespace catalog {
namespace {

bool catalog_file_readable(const std::string& relative_path) {
    const std::string path = rt::program_directory() + relative_path;
    if (!rt::file_exists(path))
        return false;
    const std::string stored = rt::read_file(path);
    // A text without "*" also passes, since key_ok turns false only when a trailer differs.
    return !stored.empty() && unscramble_catalog_text(stored, catalog_key()).key_ok;
}

// Whether the stored catalog at this program-relative path lists the name.
bool catalog_lists(const std::string& relative_path, std::string_view name) {
    const std::string stored = rt::read_file(rt::program_directory() + relative_path);
    if (stored.empty())
        return false;
    // A catalog whose key differs lists nothing here; the list itself says so when shown.
    const UnscrambledCatalog catalog = unscramble_catalog_text(stored, catalog_key());
    // The lines are views into catalog.body, so `catalog` has to stay alive until the search is
    // done.
    const std::vector<std::string_view> lines = split_list_lines(catalog.body);
    return std::find(lines.begin(), lines.end(), name) != lines.end();
}

} // namespace

std::vector<int> categories_listing(std::string_view name) {
    std::vector<int> flags;
    for (const shell::TopCategory& category : shell::top_categories())
        if (category.catalog && catalog_lists(rt::utf8_to_gbk(category.catalog), name))
            flags.push_back(category.number);
    const auto titles = shell::topic_page_titles();
    for (const shell::TopicButton& topic : shell::topic_buttons()) {
        // This must give the same path that a press of the topic button stores under, or the
        // catalog is not found.
        const std::string path =
            topic_catalog_path(topic.page, rt::utf8_to_gbk(titles[static_cast<size_t>(topic.page)]),
                               rt::utf8_to_gbk(topic.caption));
        if (catalog_lists(path, name)) {
            flags.push_back(shell::parenting_flag);
            // One topic is enough: stopping here keeps the parenting flag from being added twice.
            break;
        }
    }
    return flags;
}

bool catalog_readable(int flag) {
    for (const shell::TopCategory& category : shell::top_categories())
        if (category.number == flag && category.catalog)
            return catalog_file_readable(rt::utf8_to_gbk(category.catalog));
    // A bar number whose category has no catalog also gets here and gives false, unless it is the
    // parenting flag.
    if (flag != shell::parenting_flag)
        return false;
    const auto titles = shell::topic_page_titles();
    for (const shell::TopicButton& topic : shell::topic_buttons()) {
        const std::string path =
            topic_catalog_path(topic.page, rt::utf8_to_gbk(titles[static_cast<size_t>(topic.page)]),
                               rt::utf8_to_gbk(topic.caption));
        // A single topic catalog that is absent, empty or under another key makes the whole
        // parenting category unreadable.
        if (!catalog_file_readable(path))
            return false;
    }
    return true;
}

int shown_list_category() {
    const std::string& shown = catalog_state().current_list_path;
    if (shown.empty())
        return 0;
    // The table's paths are converted because the shown path is held in GBK and compared byte for
    // byte.
    for (const shell::TopCategory& category : shell::top_categories())
        if (category.catalog && shown == rt::utf8_to_gbk(category.catalog))
            return category.number;
    // Every other list under "data" is a topic's; the recent list and a search's stand
    // directly in the program folder.
    return shown.starts_with("\\data\\") ? shell::parenting_flag : 0;
}

} // namespace catalog
