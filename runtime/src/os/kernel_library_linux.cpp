#include "kernel_library.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace rt::os {
namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

void* load_program_object(std::string_view object_bytes) {
    // An anonymous memory file: the system loader maps it like any library, and nothing of
    // the program ever reaches a disk another process could read or replace.
    int fd = memfd_create("lanmei-program", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return nullptr;
    void* object = nullptr;
    // Sealed before loading: from then on nobody, not even this process, can change it.
    if (write_all(fd, object_bytes) &&
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        object = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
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

} // namespace rt::os
