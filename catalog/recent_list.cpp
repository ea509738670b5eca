/*
 * Shows the recent list by setting the shared list path first, because the fill reads its file
 * name there.
 */
#include "recent_list.h"

#include "catalog_state.h"
#include "content_list.h"
#include "runtime/text.h"
#include "shell/main_window.h"

namespace catalog {

void show_recent_list() {
    using namespace rt::literals;
    shell::main_window().control("分组框3"_gbk).hide();
    catalog_state().current_list_path = "\\cy.txt";
    fill_list_from_plain_list();
}

} // namespace catalog
