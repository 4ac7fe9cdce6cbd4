// The main of the GoogleTest programs that run under Wine: GoogleTest's own, plus pictures of the
// screen taken when an expectation fails, and a watch that ends a hung test with its name and stacks.

#include <gtest/gtest.h>

#include "failure_picture_win.h"
#include "hung_test_watchdog_win.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kv_test::InstallFailurePictures();
    kv_test::InstallHungTestWatchdog();
    return RUN_ALL_TESTS();
}
