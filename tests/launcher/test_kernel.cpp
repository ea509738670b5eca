// A kernel library for the launcher's tests. Its entry prints the program image it was given,
// so a test can see which kernel ran and that the image arrived.
#include <cstdio>

namespace {
[[maybe_unused]] void entry(const void* program_image) {
    std::printf("kernel %s ran with image %s\n", KERNEL_MARK,
                static_cast<const char*>(program_image));
    std::fflush(stdout);
}
} // namespace

#ifndef KERNEL_WITHOUT_EXPORT
extern "C" __attribute__((visibility("default"))) void* GetNewSock(int code) {
#ifdef KERNEL_NULL_INTERFACE
    (void)code;
    return nullptr;
#else
    return code == 1000 ? reinterpret_cast<void*>(&entry) : nullptr;
#endif
}
#else
extern "C" __attribute__((visibility("default"))) void* SomethingElse() {
    return reinterpret_cast<void*>(&entry);
}
#endif
