// The program's name and version as its captions show them.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The first three characters of the program file's own file-version text ("2.6.0.0" -> "2.6").
std::string version_label();
std::string version_label_of(std::string_view file_version_text);
// The program's name, as its dialogs and the desktop show it: "蓝莓小屋".
std::string program_name();
// "蓝莓小屋" + label + "版".
std::string main_window_caption(std::string_view label);

} // namespace shell
