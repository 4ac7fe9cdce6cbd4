// The system tests' entry point: GoogleTest's flags, and --full for the long sizes of the tests that
// have one (the sizes CI runs are the default).

#include "system_size.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv::system_test {

namespace {
bool fullSize = false;
} // namespace

bool FullSize() noexcept {
    return fullSize;
}

} // namespace kv::system_test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) {
            kv::system_test::fullSize = true;
        }
    }
    return RUN_ALL_TESTS();
}
