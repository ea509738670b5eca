// Loading the program's shared object from memory, and where the runtime's own library lies.
// One file per system implements them (kernel_library_linux.cpp), chosen by the build.
#pragma once

#include <string>
#include <string_view>

namespace rt::os {

// Loads a shared object from these bytes without writing them to any file system; the
// object's exports stay reachable through find_in_program_object. Null on failure.
void* load_program_object(std::string_view object_bytes);
void* find_in_program_object(void* object, const char* name);

// The folder of the library this runtime was loaded from (the kernel folder); empty when it
// cannot be told.
std::string runtime_library_folder();

// Loads the library of this name in the kernel folder and finds its entry; null when either
// is missing. A library once loaded stays loaded.
void* runtime_library_entry(const char* library_name, const char* entry_name);

} // namespace rt::os
