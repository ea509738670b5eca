/*
 * Plays the part of a user opening one entry: names the current list, writes the entry's file,
 * shows it as the only row and double-clicks that row.
 */
#include "play_from_list.h"

#include "catalog/catalog_state.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/window.h"

namespace testsupport {

void play_from_list(rt::Window& window, const TempDir& program_dir,
                    const std::string& list_path_utf8, const std::string& name_utf8,
                    const std::string& bytes) {
    catalog::catalog_state().current_list_path = rt::utf8_to_gbk(list_path_utf8);
    program_dir.write("data/" + name_utf8, bytes);
    auto list = window.find<rt::ListView>(rt::utf8_to_gbk("超级列表框1"));
    list.remove_all_rows();
    const int row = list.add_row();
    const std::string name = rt::utf8_to_gbk(name_utf8);
    list.set_cell(row, 0, name);
    // The file was written through program_dir, so that must be the folder rt::program_directory()
    // reports; otherwise this path names a different file.
    list.set_cell(row, 1, rt::program_directory() + "\\data\\" + name);
    rt::testing::double_click_row(list, row);
}

} // namespace testsupport
