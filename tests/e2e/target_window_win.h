#pragma once
// What the end-to-end tests type into: a window of the test with a focused edit control, and keys
// injected the way a user's keyboard would send them.

#include <windows.h>

#include <initializer_list>
#include <string>
#include <thread>

namespace kv::e2e {

// A window with an edit control, on its own thread so that the test thread can inject keys
// (injecting from the thread that owns the target window would wait for itself).
class TargetWindow {
public:
    explicit TargetWindow(const std::string& title);
    ~TargetWindow();
    TargetWindow(const TargetWindow&) = delete;
    TargetWindow& operator=(const TargetWindow&) = delete;

    // Brings the window to the foreground with the focus in its edit control (waits until it is in
    // front, at most 5 s). Whether the program has seen it yet is ProgramProcess::Follows.
    void Activate();
    void SetTitle(const std::string& title);
    std::string EditText() const;
    void SetEditText(const std::string& text);
    HWND Window() const noexcept { return window_; }

private:
    std::thread thread_;
    HWND window_ = nullptr;
    HWND edit_ = nullptr;
    DWORD threadId_ = 0;
};

// Presses the keys in order and releases them in reverse order; false when SendInput refused some.
bool PressKeys(std::initializer_list<WORD> keys);

} // namespace kv::e2e
