#include "kernel_library.h"

#include "descriptor_io_linux.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace rt::os {
void* load_program_object(std::string_view object_bytes) {
    // An anonymous memory file: the system loader maps it like any library, and nothing of
    // the program ever reaches a disk another process could read or replace.
    // Sealed before loading: from then on nobody, not even this process, can change it.
    int fd = sealed_memory_file("lanmei-program", object_bytes.data(), object_bytes.size());
    if (fd < 0)
        return nullptr;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* object = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The loader keeps its own mappings; the descriptor is no longer needed.
    close(fd);
    return object;
}

void* find_in_program_object(void* object, const char* name) {
    return dlsym(object, name);
}

std::string runtime_library_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&runtime_library_folder), &info) == 0 ||
        !info.dli_fname || info.dli_fname[0] != '/')
        return {};
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

void* runtime_library_entry(const char* library_name, const char* entry_name) {
    const std::string folder = runtime_library_folder();
    if (folder.empty())
        return nullptr;
    const std::string path = folder + "/" + library_name;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, entry_name) : nullptr;
}

} // namespace rt::os
