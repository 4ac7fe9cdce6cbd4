/*
 * Implements the stage helpers. PumpUntil dispatches this thread's messages until a predicate
 * holds or a deadline passes, and the other waits are built on it. InjectFromThread sends inputs
 * from a worker thread while this thread keeps pumping, then drains what the hooks posted.
 * OutputStage's constructor shows a window with a focused edit, starts the hook library and
 * registers the window and a notice handler with the output engine; its destructor undoes each of
 * these before the window goes. Proc counts WM_CANCELJOURNAL and keyboard-menu requests instead of
 * acting on them.
 */
#include "output_test_window_win.h"

#include <memory>

#include "actions/output/keyboard_win.h"
#include "actions/output/output_host_win.h"
#include "hooklib/kvhook.h"

#include <gtest/gtest.h>

namespace kv::test {

namespace {

// Shared by the injecting thread and the caller; `sent` adds up SendInput's return values.
struct InjectJob {
    std::vector<INPUT> inputs;
    UINT sent = 0;
};

// The thread owns its job (a test that gave up waiting for it goes on without it).
DWORD WINAPI InjectThread(void* param) noexcept {
    // The heap shared_ptr passed as the parameter is moved out and freed, so the thread holds its
    // own reference and the job outlives a caller that stopped waiting.
    const std::shared_ptr<InjectJob> job = std::move(*static_cast<std::shared_ptr<InjectJob>*>(param));
    delete static_cast<std::shared_ptr<InjectJob>*>(param);
    for (INPUT& in : job->inputs) { // one at a time: each waits for the hooks
        // SendInput with one event returns 1 when it was inserted and 0 when not, so `sent` counts
        // accepted events.
        job->sent += ::SendInput(1, &in, sizeof(INPUT));
    }
    return 0;
}

} // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        // Checked after dispatching, so a message that completes the condition counts in the same
        // pass, and checked before the deadline, so a last-moment success still returns true.
        if (done()) {
            return true;
        }
        // Unsigned DWORD subtraction keeps `elapsed` right across a GetTickCount wrap. The wait
        // that follows is capped at 20 ms or the time left: with a 1000 ms limit and 990 ms
        // elapsed, it waits 10 ms.
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= limitMs) {
            return false;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, limitMs - elapsed < 20 ? limitMs - elapsed : 20,
                                    QS_ALLINPUT);
    }
}

void PumpWhileGivingTimeToMisbehave(DWORD ms) {
    // The predicate is never true, so this always runs for the full `ms`.
    PumpUntil([] { return false; }, ms);
}

namespace {

// Whether this thread's queue holds no message any more.
bool QueueEmpty() {
    MSG msg;
    // PM_NOREMOVE peeks without taking the message, so nothing is lost by asking.
    return ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) == FALSE;
}

} // namespace

UINT InjectFromThread(const std::vector<INPUT>& inputs) {
    // `handed` is a second, heap-held reference that the thread takes over once it exists.
    auto job = std::make_shared<InjectJob>(InjectJob{inputs, 0});
    auto* handed = new std::shared_ptr<InjectJob>(job);
    UniqueKernelHandle thread(::CreateThread(nullptr, 0, InjectThread, handed, 0, nullptr));
    // The thread never started, so nothing took `handed`; it is freed here and 0 is reported sent.
    if (!thread) {
        delete handed;
        return 0;
    }
    const HANDLE h = thread.get();
    // Pumps instead of blocking so this thread's messages keep being dispatched during injection.
    // On timeout, the thread and its job are left to finish alone.
    if (!PumpUntil([h] { return ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, 15000)) {
        ADD_FAILURE() << "the injection did not return within 15 s";
        return 0;
    }
    // Each event's hooks have run when its SendInput returned: what they posted here is queued.
    PumpUntil(QueueEmpty, 1000);
    // For two key events that were both accepted, this is 2; callers compare it to the number of
    // inputs.
    return job->sent;
}

uint32_t HeldModifiersOnceSettled(uint32_t mask, uint32_t expected) {
    // Whether or not the state settled, the actual masked state is returned so the caller's
    // comparison shows the real value.
    PumpUntil([mask, expected] { return (kv::GetHeldModifiers() & mask) == expected; }, 2000);
    return kv::GetHeldModifiers() & mask;
}

bool HoldControlAndShift() {
    constexpr uint32_t kBoth = held::kLeftControl | held::kLeftShift;
    // Each attempt needs both injections accepted and both modifiers seen down; after three
    // failures the answer is false.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (InjectFromThread({UserKey(VK_LCONTROL, true), UserKey(VK_LSHIFT, true)}) == 2 &&
            HeldModifiersOnceSettled(kBoth, kBoth) == kBoth) {
            return true;
        }
    }
    return false;
}

INPUT UserKey(WORD virtualKey, bool down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = virtualKey;
    // The scan code is derived from the virtual key so the event carries both; dwFlags 0 means key
    // down.
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return in;
}

OutputStage::OutputStage() {
    // COLOR_WINDOW + 1 is the Win32 convention for using a system color as the class brush.
    static const ATOM cls = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &OutputStage::Proc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "KvOutputTestStage";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        return ::RegisterClassA(&wc);
    }();
    window_.reset(::CreateWindowExA(0, MAKEINTATOM(cls), "Output stage", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                                    50, 400, 200, nullptr, nullptr, ::GetModuleHandleA(nullptr), this));
    // Without a window nothing else is set up, and Ready() stays false because it needs window_,
    // edit_ and hooked_.
    if (!window_) {
        return;
    }
    edit_.reset(::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 5, 5,
                                  380, 150, window_.get(), nullptr, ::GetModuleHandleA(nullptr), nullptr));
    ::SetForegroundWindow(window_.get());
    ::SetFocus(edit_.get());
    const HWND window = window_.get();
    const HWND edit = edit_.get();
    // Waits up to 5 s for the window to be foreground and the edit to have focus; the outcome is
    // not checked here.
    PumpUntil([window, edit] { return ::GetForegroundWindow() == window && ::GetFocus() == edit; }, 5000);
    // hooked_ is true only when HookStart returns exactly 1.
    hooked_ = HookStart(0) == 1;
    SetOutputMainWindow(window_.get());
    // The handler captures `this`, so the destructor removes it before the stage goes away.
    SetOutputNoticeHandler([this](uint32_t id) { notices.push_back(id); });
}

OutputStage::~OutputStage() {
    // Stops the hook and both observers, then clears every flag bit (mask 0xFFFFFFFF) so no flag
    // carries into the next test.
    HookStop();
    KeyObserverStop();
    MouseObserverStop();
    HookFlagsChange(0, 0xFFFFFFFF);
    SetOutputMainWindow(nullptr);
    SetOutputNoticeHandler(nullptr);
    (void)edit_.release(); // destroyed with its parent
    window_.reset();
}

std::string OutputStage::EditText() const {
    const int length = ::GetWindowTextLengthA(edit_.get());
    // The buffer has one byte more for the terminator, and is then cut to the count copied: for
    // "abc", length 3, buffer 4, result 3.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextA(edit_.get(), text.data(), length + 1)));
    return text;
}

void OutputStage::ClearEdit() {
    ::SetWindowTextA(edit_.get(), "");
}

std::string OutputStage::WaitForEditText(const std::string& expected) {
    // The wait's result is ignored; the text returned afterwards is what the caller's EXPECT_EQ
    // reports.
    PumpUntil([&] { return EditText() == expected; }, 10000);
    PumpWhileGivingTimeToMisbehave(50); // anything that would come after
    return EditText();
}

LRESULT CALLBACK OutputStage::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        ::SetWindowLongPtrA(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<OutputStage*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == WM_CANCELJOURNAL) {
        ++self->cancelJournals;
        return 0;
    }
    // The low four bits of WM_SYSCOMMAND's wParam are used by the system, so they are masked off
    // before comparing with SC_KEYMENU.
    if (self != nullptr && message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) {
        // Counted, not entered: the menu's modal loop would wait for keys that never come.
        ++self->keyMenus;
        return 0;
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace kv::test
