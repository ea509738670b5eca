// Starts a kernel library directly from disk, as the launcher does after unpacking: the
// baseline for the packed executable's start.
//   kernel_direct KERNEL.so
#include <cstdio>
#include <dlfcn.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    static const unsigned char image[] = "LANMEI-PROGRAM-IMAGE";
    void* kernel = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto get_new_sock =
        kernel ? reinterpret_cast<void* (*)(int)>(dlsym(kernel, "GetNewSock")) : nullptr;
    auto entry =
        get_new_sock ? reinterpret_cast<void (*)(const void*)>(get_new_sock(1000)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "Error: no kernel\n");
        return 0;
    }
    entry(image);
    return 0;
}
