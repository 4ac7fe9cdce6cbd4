// The main of the GoogleTest programs that run under Wine: GoogleTest's own, plus pictures of the
// screen taken when an expectation fails.

#include <gtest/gtest.h>

#include "failure_picture_win.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kv_test::InstallFailurePictures();
    return RUN_ALL_TESTS();
}
