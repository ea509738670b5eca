// The content list 超级列表框1: filled from the catalog or plain list named by
// current_list_path (catalog_state.h), one row per content file.
#pragma once

#include <string>
#include <string_view>

namespace catalog {

// Columns of the content list.
constexpr int title_column = 0;
constexpr int address_column = 1; // local path or remote address; hidden but read by players
constexpr int status_column = 2;  // "*" while the file is only on the service

// A local content file counts as present only when it is larger than this.
constexpr long long smallest_local_file = 301;

void fill_list_from_catalog();
void fill_list_from_plain_list();
// Brings the local catalog at this list path ("\data\....ini") up to date from the service,
// then fills the list from it. False when the service gave no catalog (unreachable, an error
// status, an error page): the stored catalog, if any, is kept and shown, and nothing is stored.
bool refresh_catalog(std::string_view list_path);

// The plain body of a stored catalog; a wrong key shows "密码错误，请核对！" and gives empty
// text.
std::string unscramble_catalog(std::string_view stored, std::string_view key);

// The catalog key as the program compares it (GBK).
const char* catalog_key();

} // namespace catalog
