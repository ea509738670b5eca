/*
 * Builds the caption from the name, a label and a suffix, the label being cut from the version
 * text of the running program's own file.
 */
#include "version_label.h"

#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/version_record.h"

namespace shell {

std::string version_label_of(std::string_view file_version_text) {
    // A shorter text comes back whole, because substr clamps its length.
    return std::string(file_version_text.substr(0, 3));
}

std::string version_label() {
    return version_label_of(
        rt::file_version_text(rt::program_directory() + "\\" + rt::program_file_name()));
}

std::string program_name() {
    using namespace rt::literals;
    return "蓝莓小屋"_gbk;
}

std::string main_window_caption(std::string_view label) {
    using namespace rt::literals;
    return program_name() + std::string(label) + "版"_gbk;
}

} // namespace shell
