#pragma once
// Pieces shared by the macro model's Windows tests: a hidden window to own hotkeys, the second process
// that claims or holds combinations, and the process-wide macro state kept apart between tests.

#include "macros/macro_process.h"

#include "framework/win/handle_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace kv::test {

// A hidden top-level window on the test's thread.
class HiddenWindow {
public:
    HiddenWindow();
    HWND get() const noexcept { return window_.get(); }

private:
    UniqueHwnd window_;
};

// Runs the probe process: exit code 0 when it could claim the combination, 1 when not.
int ProbeTryClaim(UINT flags, UINT vk);

// A probe process holding a combination until destroyed.
class ProbeHolder {
public:
    ProbeHolder(UINT flags, UINT vk);
    ~ProbeHolder();
    ProbeHolder(const ProbeHolder&) = delete;
    ProbeHolder& operator=(const ProbeHolder&) = delete;
    bool Ready() const noexcept { return ready_; }
    // Lets the combination go and returns the probe's exit code.
    int Release();

private:
    std::string name_;
    UniqueKernelHandle process_;
    UniqueKernelHandle readyEvent_;
    UniqueKernelHandle releaseEvent_;
    bool ready_ = false;
};

class MacroWinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    MacroProcessState saved_;
};

} // namespace kv::test
