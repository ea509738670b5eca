// Test entry for tests that need the application object (run with QT_QPA_PLATFORM=offscreen).
#include "runtime/events.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    rt::init_application();
    return RUN_ALL_TESTS();
}
