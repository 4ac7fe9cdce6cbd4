#pragma once
// The window the benchmark types into: a top-level window with a focused edit control, on its own
// thread, so that the driver can inject keys from its main thread. The edit is subclassed: it stamps
// (QueryPerformanceCounter) the message that brings the first character and the one that completes
// the awaited text, whether typed (WM_CHAR) or pasted (Shift+Insert), and notes which keys reached it.
// Typed characters are kept by the subclass instead of the edit: Wine's single-line edit measures its
// whole line again for every character (seconds for 2,000 characters), and that would be measured
// instead of the program that types. A paste goes into the edit, in one piece.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "framework/win/handle_win.h"

namespace kv::bench {

// QueryPerformanceCounter in milliseconds.
double NowMs();
double TicksToMs(int64_t ticks);

class BenchTarget {
public:
    BenchTarget();
    ~BenchTarget();
    BenchTarget(const BenchTarget&) = delete;
    BenchTarget& operator=(const BenchTarget&) = delete;

    bool Ready() const noexcept { return ready_.load() && edit_ != nullptr; }

    // Empties the edit and starts watching for `expectedLength` characters and for a press of
    // `hotkeyKey` (a hotkey that reaches the window was not taken by any program).
    void Arm(std::size_t expectedLength, uint8_t hotkeyKey);
    // Makes the window the foreground window with the focus in its edit; whether that holds afterwards.
    bool Activate();
    bool HasFocus() const;

    std::string Text() const;
    std::size_t Length() const noexcept { return length_.load(); }
    // Performance-counter ticks of the first character and of the completed text; 0 while none.
    int64_t FirstTick() const noexcept { return first_.load(); }
    int64_t DoneTick() const noexcept { return done_.load(); }
    // Milliseconds (NowMs) of the last key message or text change the edit received.
    double LastActivityMs() const noexcept;
    bool HotkeyKeySeen() const noexcept { return hotkeySeen_.load(); }
    // Set whenever one of the observations above changes.
    HANDLE ChangeEvent() const noexcept { return change_.get(); }

private:
    static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnEditMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void Run();

    std::thread thread_;
    std::atomic<bool> ready_{false};
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
    HWND edit_ = nullptr;
    WNDPROC editProc_ = nullptr;
    UniqueKernelHandle change_;

    std::size_t expected_ = 0;
    uint8_t hotkeyKey_ = 0;
    std::string typed_;
    std::size_t pasted_ = 0;
    std::atomic<std::size_t> length_{0};
    std::atomic<int64_t> first_{0};
    std::atomic<int64_t> done_{0};
    std::atomic<int64_t> lastActivity_{0};
    std::atomic<bool> hotkeySeen_{false};
};

} // namespace kv::bench
