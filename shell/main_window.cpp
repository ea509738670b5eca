/*
 * Holds one unowned pointer to the current window: the setter stores or clears it, and the
 * reference getter aborts while none is set.
 */
#include "main_window.h"

#include <cstdio>
#include <cstdlib>

namespace shell {
namespace {
rt::Window* current = nullptr;
}

rt::Window& main_window() {
    if (!current) {
        std::fputs("lanmei: the main window is used before it exists\n", stderr);
        std::abort();
    }
    return *current;
}

bool has_main_window() {
    return current != nullptr;
}
void set_main_window(rt::Window* window) {
    current = window;
}

} // namespace shell
