// Test entry for tests that need the application object (run with QT_QPA_PLATFORM=offscreen).
#include "runtime/events.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

// Present in sanitizer builds only.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    rt::init_application();
    int result = RUN_ALL_TESTS();
    // Like the program, the tests end without the libraries' exit handlers (the media
    // library's sound server engine can abort in one); leaks are checked first.
    if (__lsan_do_leak_check)
        __lsan_do_leak_check();
    std::fflush(nullptr);
    // The browser engine's helpers would outlive the test holding its output open, and the
    // test runner would wait for them.
    rt::end_helper_processes();
    std::_Exit(result);
}
