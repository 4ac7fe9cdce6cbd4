/*
 * Runs a visible window holding one edit control on its own thread, with its own message loop. The
 * constructor blocks until that thread has created both windows and stored its id. The destructor
 * posts WM_QUIT there, which ends the loop and destroys the window before the join. PressKeys
 * builds all key-downs, then all key-ups, for one SendInput call.
 */
#include "target_window_win.h"

#include <atomic>
#include <vector>

namespace kv::e2e {

TargetWindow::TargetWindow(const std::string& title) {
    std::atomic<bool> ready{false};
    // `ready` is captured by reference, which holds only because the constructor spins until it is
    // set.
    thread_ = std::thread([this, title, &ready] {
        // The dialog class gives the focus back to the edit whenever the window is activated again.
        window_ = ::CreateWindowExA(0, "#32770", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400,
                                    200, nullptr, nullptr, nullptr, nullptr);
        edit_ = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 300, 24, window_,
                                  nullptr, nullptr, nullptr);
        threadId_ = ::GetCurrentThreadId();
        // Set after threadId_, so the atomic store makes the id visible to the caller once the
        // wait ends.
        ready = true;
        MSG message;
        // GetMessageA returns 0 on WM_QUIT and -1 on error; either ends the loop.
        while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        ::DestroyWindow(window_);
    });
    while (!ready) {
        ::Sleep(5);
    }
}

TargetWindow::~TargetWindow() {
    ::PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
}

void TargetWindow::Activate() {
    // The focus of another thread's window is set with that thread's input attached.
    const bool attached = ::AttachThreadInput(::GetCurrentThreadId(), threadId_, TRUE) != FALSE;
    ::SetForegroundWindow(window_);
    ::SetFocus(edit_);
    if (attached) {
        ::AttachThreadInput(::GetCurrentThreadId(), threadId_, FALSE);
    }
    const ULONGLONG start = ::GetTickCount64();
    // Returns after 5000 ms even if the window never came to the front.
    while (::GetForegroundWindow() != window_ && ::GetTickCount64() - start < 5000) {
        ::Sleep(10);
    }
}

void TargetWindow::SetTitle(const std::string& title) {
    ::SetWindowTextA(window_, title.c_str());
}

void TargetWindow::SetEditText(const std::string& text) {
    ::SendMessageA(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string TargetWindow::EditText() const {
    // WM_GETTEXT copies at most 255 characters plus the terminator.
    char text[256] = {};
    ::SendMessageA(edit_, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

bool PressKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    // For {VK_CONTROL, 'V'} the events are Ctrl down, V down, V up, Ctrl up.
    for (auto it = keys.end(); it != keys.begin();) {
        --it;
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *it;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

} // namespace kv::e2e
