/*
 * Runs a window and its edit control on a thread of their own and reports, through atomics and an
 * event, when typed or pasted text reaches the edit. The constructor starts the thread, which runs
 * Run: it creates the windows, routes the edit's messages through EditProc and OnEditMessage, and
 * pumps messages until WM_QUIT. The driver thread reaches that thread only through
 * SendMessageTimeout with two private messages. Arm resets the counters on the window thread, and
 * Text gathers the edit's pasted part followed by the kept typed characters. Each change of
 * length, first or done tick, or hotkey sighting sets change_, and the accessors read the atomics
 * from any thread.
 */
#include "bench_target_win.h"

#include <vector>

namespace kv::bench {

namespace {

// Handled in OnEditMessage on the window thread; wParam carries the expected length and lParam the
// hotkey's virtual key.
constexpr UINT kArmMessage = WM_APP + 1;
// Sent with SendMessageTimeout, so the window thread fills the string while the caller is still
// blocked in the send.
constexpr UINT kTextMessage = WM_APP + 2; // wParam: the std::string to fill

// Raw counter values are stored, and they are converted to milliseconds only when read.
int64_t Ticks() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The frequency does not change while the system runs, so it is read once, on first use, through a
// function-local static.
double Frequency() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return frequency;
}

} // namespace

// Multiplies before dividing, in double: at a frequency of 10,000,000, 25,000 ticks give 25,000 ×
// 1000 / 10,000,000 = 2.5 ms.
double TicksToMs(int64_t ticks) {
    return static_cast<double>(ticks) * 1000.0 / Frequency();
}

double NowMs() {
    return TicksToMs(Ticks());
}

// change_ is an auto-reset event that starts unset, so each SetEvent releases one wait. If the
// thread never sets ready_ within 10 s, the constructor returns anyway and Ready() stays false.
BenchTarget::BenchTarget() : change_(::CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
    thread_ = std::thread([this] { Run(); });
    // The thread reports as soon as its windows exist (or could not be made); bounded all the same.
    const double until = NowMs() + 10000;
    while (!ready_.load() && NowMs() < until) {
        ::Sleep(1);
    }
}

// threadId_ is published before ready_, so WM_QUIT is posted only once the thread's id is known.
BenchTarget::~BenchTarget() {
    if (ready_.load()) {
        ::PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

// ready_ is set even when a window could not be created, which ends the constructor's wait early;
// Ready() then fails because edit_ is null.
void BenchTarget::Run() {
    // The dialog class gives the focus back to the edit whenever the window is activated again.
    HWND window = ::CreateWindowExA(0, "#32770", "Benchmark target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                    600, 120, nullptr, nullptr, nullptr, nullptr);
    HWND edit = window == nullptr
                    ? nullptr
                    : ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10,
                                        10, 560, 24, window, nullptr, nullptr, nullptr);
    // The user data is set before the procedure is swapped, so the first message that EditProc
    // handles already finds this. The previous procedure returned by the swap is kept so that
    // every message can be forwarded to it.
    if (edit != nullptr) {
        // Room for the long texts however they arrive.
        ::SendMessageA(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
        ::SetWindowLongPtrA(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        editProc_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BenchTarget::EditProc)));
    }
    // All handles are written before the atomic ready_, so a thread that sees ready_ true also
    // sees them. edit_ stays null when the subclass failed.
    window_ = window;
    edit_ = editProc_ != nullptr ? edit : nullptr;
    threadId_ = ::GetCurrentThreadId();
    ready_ = true;
    MSG message;
    // GetMessage returns 0 for WM_QUIT and -1 on error, and either one ends the loop.
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    // The window is destroyed here because DestroyWindow works only on the thread that created the
    // window; the child edit goes with it.
    if (window != nullptr) {
        ::DestroyWindow(window);
    }
}

LRESULT CALLBACK BenchTarget::EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<BenchTarget*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    return self->OnEditMessage(window, message, wParam, lParam);
}

// The arrival is stamped before any handling, so the edit's own processing is not counted in
// first_ or done_.
LRESULT BenchTarget::OnEditMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    const int64_t arrived = Ticks();
    // The reset runs on the window thread, between messages, so it cannot interleave with
    // character handling. The WM_SETTEXT goes straight to the original procedure, so it counts as
    // neither text nor activity.
    if (message == kArmMessage) {
        expected_ = static_cast<std::size_t>(wParam);
        hotkeyKey_ = static_cast<uint8_t>(lParam);
        ::CallWindowProcA(editProc_, window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        typed_.clear();
        pasted_ = 0;
        length_ = 0;
        first_ = 0;
        done_ = 0;
        hotkeySeen_ = false;
        lastActivity_ = arrived;
        return 0;
    }
    if (message == kTextMessage) {
        auto& text = *reinterpret_cast<std::string*>(wParam);
        // The buffer holds pasted_ characters plus the terminator; for example, pasted_ 11 gives
        // 12 bytes, and WM_GETTEXT fills exactly that.
        std::vector<char> pasted(pasted_ + 1, '\0');
        ::CallWindowProcA(editProc_, window, WM_GETTEXT, pasted.size(),
                          reinterpret_cast<LPARAM>(pasted.data()));
        text = std::string(pasted.data()) + typed_;
        return 0;
    }
    // Collects whether this message changed an observation, so that change_ is set once at the
    // end.
    bool changed = false;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A hotkeyKey_ of 0 watches nothing; a key-down of the armed key that reaches the edit was
        // not taken by any program.
        if (hotkeyKey_ != 0 && wParam == hotkeyKey_) {
            hotkeySeen_ = true;
            changed = true;
        }
        lastActivity_ = arrived;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        lastActivity_ = arrived;
        break;
    default:
        break;
    }
    LRESULT result = 0;
    // Printable characters (0x20 and above) stay in typed_ and never reach the edit, while control
    // characters and everything else go to it. As a result, the edit holds only pasted text.
    if (message == WM_CHAR && wParam >= 0x20) {
        typed_ += static_cast<char>(wParam);
    } else {
        result = ::CallWindowProcA(editProc_, window, message, wParam, lParam);
    }
    // A key-down such as Shift+Insert, or a WM_PASTE, may have inserted text into the edit, so the
    // edit's own length is read again.
    if (message == WM_KEYDOWN || message == WM_PASTE) {
        pasted_ = static_cast<std::size_t>(::CallWindowProcA(editProc_, window, WM_GETTEXTLENGTH, 0, 0));
    }
    // first_ and done_ are each stamped once per arm. With expected_ 20 and 19 characters held,
    // the 20th character stamps done_, and later characters leave it as it is. An expected_ of 0
    // never stamps done_.
    if (message == WM_CHAR || message == WM_KEYDOWN || message == WM_PASTE) {
        const std::size_t length = pasted_ + typed_.size();
        if (length != length_.load()) {
            length_ = length;
            lastActivity_ = arrived;
            if (length > 0 && first_.load() == 0) {
                first_ = arrived;
            }
            if (expected_ > 0 && length >= expected_ && done_.load() == 0) {
                done_ = arrived;
            }
            changed = true;
        }
    }
    if (changed) {
        ::SetEvent(change_.get());
    }
    return result;
}

// The window's thread does nothing but answer its messages; five seconds bound the wait all the same.
constexpr UINT kAnswerMs = 5000;

// The send blocks until the window thread has run the reset, so the keys injected afterwards are
// measured against the new arm.
void BenchTarget::Arm(std::size_t expectedLength, uint8_t hotkeyKey) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(edit_, kArmMessage, expectedLength, hotkeyKey, SMTO_NORMAL, kAnswerMs, &result);
}

// Returns whether the edit actually holds the focus afterwards, not merely whether the calls ran.
// The input is detached again only when the attach succeeded.
bool BenchTarget::Activate() {
    // The focus of another thread's window is set with that thread's input attached.
    const bool attached = ::AttachThreadInput(::GetCurrentThreadId(), threadId_, TRUE) != FALSE;
    ::SetForegroundWindow(window_);
    ::SetFocus(edit_);
    if (attached) {
        ::AttachThreadInput(::GetCurrentThreadId(), threadId_, FALSE);
    }
    return HasFocus();
}

// Both conditions are needed: the window must be in the foreground and its thread's focus must be
// the edit. cbSize must be set before GetGUIThreadInfo is called.
bool BenchTarget::HasFocus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return ::GetForegroundWindow() == window_ && ::GetGUIThreadInfo(threadId_, &info) &&
           info.hwndFocus == edit_;
}

// The string is filled on the window thread during the send, as pasted text followed by typed
// text.
std::string BenchTarget::Text() const {
    std::string text;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(edit_, kTextMessage, reinterpret_cast<WPARAM>(&text), 0, SMTO_NORMAL, kAnswerMs,
                          &result);
    return text;
}

double BenchTarget::LastActivityMs() const noexcept {
    return TicksToMs(lastActivity_.load());
}

} // namespace kv::bench
