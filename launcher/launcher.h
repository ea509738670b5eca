// The start of the delivered executable: finds the package appended to its own file, writes
// the support libraries into a private folder, loads the kernel library and hands it the
// program image.
#pragma once

#include <string>

namespace launcher {

// Always returns 0, after an error message or when the kernel's entry returns.
int run_launcher();
// The same for a package appended to the file at this path.
int run_launcher_from(const std::string& own_path);

// The program image handed to the kernel's entry.
extern "C" const unsigned char lanmei_program_image[];

} // namespace launcher
