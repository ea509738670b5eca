// The start of the delivered executable: finds the package appended to its own file, writes
// the support libraries into a private folder, loads the kernel library and hands it the
// program image.
#pragma once

#include <string>

namespace launcher {

// Runs the package appended to the running executable and hands the kernel's entry this
// program image. Always returns 0, after an error message or when the kernel's entry returns.
int run_launcher(const void* program_image);
// The same for a package appended to the file at this path.
int run_launcher_from(const std::string& own_path, const void* program_image);

// The program image the executable carries; the executable's own build defines it (the
// delivered program's is a section of the file, mapped with it).
extern "C" const unsigned char lanmei_program_image[];

} // namespace launcher
