// A test that hangs on purpose, run only by check_hung_test.sh: the watch must end the program and
// leave the stacks of its threads, among them this test's wait, named by function and line.

#include <windows.h>

#include <gtest/gtest.h>

#include "framework/win/handle_win.h"

namespace kv_test {
namespace {

// A thread that waits on an event nobody sets, as a worker stuck on a lost wake-up would. It looks
// at the wait's result, so that the call stays a call with a frame of its own.
__attribute__((noinline)) bool PlantedWaitForever(HANDLE never) {
    return ::WaitForSingleObject(never, INFINITE) == WAIT_OBJECT_0;
}

TEST(PlantedHang, EndsWithItsNameAndStacks) {
    const kv::UniqueKernelHandle never(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(never);
    EXPECT_FALSE(PlantedWaitForever(never.get())) << "the wait ended";
}

} // namespace
} // namespace kv_test
