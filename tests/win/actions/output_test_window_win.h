#pragma once
// The output engine's stage under Wine: a top-level window with a focused edit control on the test's
// thread, the hook library running, and injection helpers that send from a second thread while this
// thread keeps dispatching.

#include "framework/win/handle_win.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kv::test {

// Dispatches this thread's messages until `done` or the time is up; true when done.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs);
// Dispatches this thread's messages for a while: the time a test gives the code under test to do
// something wrong (a late message, a key recorded after the stop) before it looks. Never for ordering
// two events.
void PumpWhileGivingTimeToMisbehave(DWORD ms);

// Sends key events from a second thread (each as the user's), dispatching meanwhile. The number sent.
UINT InjectFromThread(const std::vector<INPUT>& inputs);
INPUT UserKey(WORD virtualKey, bool down);
// The modifiers of `mask` the system has down, once they are `expected` (up to two seconds): a thread's
// reading of the key state may lag behind the newest events for a moment (Wine answers "up" from a
// cache for up to 50 ms).
uint32_t HeldModifiersOnceSettled(uint32_t mask, uint32_t expected);
// The user presses left Control and left Shift and holds them: true once the system has both down.
// Under Wine on a busy machine an injected key-down has been seen to pass the hooks and never show in
// the system's key state (about once in 40 runs with both cores busy); the user presses them again
// then, up to three times.
bool HoldControlAndShift();

class OutputStage {
public:
    OutputStage();
    ~OutputStage();
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    bool Ready() const noexcept { return window_ && edit_ && hooked_; }
    HWND Window() const noexcept { return window_.get(); }
    HWND Edit() const noexcept { return edit_.get(); }
    std::string EditText() const;
    void ClearEdit();
    // Dispatches until the edit holds `expected` (up to ten seconds on a busy machine); the text then.
    std::string WaitForEditText(const std::string& expected);
    // Messages WM_CANCELJOURNAL the window received.
    int cancelJournals = 0;
    // Times the window was asked to enter its menu from the keyboard (a lone Alt or F10 released).
    int keyMenus = 0;
    // Notices the engine asked for.
    std::vector<uint32_t> notices;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    UniqueHwnd window_;
    UniqueHwnd edit_;
    bool hooked_ = false;
};

} // namespace kv::test
