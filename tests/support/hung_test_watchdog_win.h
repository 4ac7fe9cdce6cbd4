#pragma once
// A test that hangs ends its program with its name on record. A thread of the program watches the
// running test; when one test runs longer than its bound, it prints the test's name, saves the screen
// as <Suite>.<Test>.hung.png, writes where every other thread of the program stands to
// hung-stacks.txt in the test's output folder (each frame as "[ STACK    ] <module path>|<offset in
// the module>", which scripts/symbolize-stacks turns into function names and source lines) and ends
// the program with exit code 124, the code of a time-out.
//
// The bound is KV_TEST_HANG_SECONDS (default 150); 0 turns the watch off.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/win/handle_win.h"

namespace kv_test {

class HungTestWatchdog final : public ::testing::EmptyTestEventListener {
public:
    explicit HungTestWatchdog(DWORD boundMs);
    ~HungTestWatchdog() override;
    HungTestWatchdog(const HungTestWatchdog&) = delete;
    HungTestWatchdog& operator=(const HungTestWatchdog&) = delete;

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    static DWORD WINAPI Watch(void* self);
    void Report();

    DWORD m_boundMs;
    CRITICAL_SECTION m_lock;
    std::string m_running;      // the running test's full name; empty between tests
    DWORD m_startedAt = 0;      // GetTickCount at its start
    kv::UniqueKernelHandle m_stop; // set when the program's tests are over
    kv::UniqueKernelHandle m_thread;
    DWORD m_threadId = 0;
};

// Adds a HungTestWatchdog to GoogleTest's listeners, bounded by KV_TEST_HANG_SECONDS.
void InstallHungTestWatchdog();

} // namespace kv_test
