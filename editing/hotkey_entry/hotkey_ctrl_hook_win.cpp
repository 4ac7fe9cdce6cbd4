#include "editing/hotkey_entry/hotkey_ctrl_hook_win.h"

#include "actions/output/keyboard_win.h"
#include "editing/hotkey_entry/hotkey_capture.h"
#include "hooklib/hook_handles_win.h"
#include "hooklib/injection_tags.h"

#include <atomic>

namespace kv {

namespace {

// The hook runs on the thread that installed it, through that thread's message loop; the control is
// read there only, but kept atomic so that a test thread may ask.
kvhook::UniqueHook g_hook;
std::atomic<HWND> g_control{nullptr};
std::atomic<bool> g_suspended{false};
// The modifiers down, followed from the events this hook sees (the program's own among them: the hook
// library sends some releases again), from the system's state when the hook went in. The system's
// key state read inside a low-level hook may lag behind the events just seen, which lost a modifier
// pressed right before the key on a busy machine.
std::atomic<uint32_t> g_held{0};

LRESULT CALLBACK CaptureKeyboardProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
    const HWND control = g_control.load();
    if (code != HC_ACTION || control == nullptr) {
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool released = (event->flags & LLKHF_UP) != 0;
    // A key without a virtual-key code (the system gives 0 for scan codes it cannot map).
    const uint32_t key = event->vkCode == 0 ? kNoVirtualKey : event->vkCode & 0xFF;
    const uint32_t held = HeldAfterEvent(g_held.load(), key, released) & 0xFFFF;
    g_held.store(held);
    if (g_suspended.load()) {
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // The program's own events and Tab, which moves the focus on, are none of the user's combination.
    constexpr DWORD kVkTab = 0x09;
    if (kvhook::IsOwnInjection(event->dwExtraInfo) || event->vkCode == kVkTab) {
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    const uint32_t flags = KeyMessageFlags(event->scanCode, (event->flags & LLKHF_EXTENDED) != 0, released);
    ::PostMessageA(control, kMsgCaptureHookKey, static_cast<WPARAM>(held << 16 | key), static_cast<LPARAM>(flags));
    if (HookPassesKey(key)) {
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    return 1;
}

} // namespace

bool InstallCaptureHook(HWND control) noexcept {
    if (!g_hook) {
        g_held = GetHeldModifiers() & 0xFFFF;
        g_hook.reset(::SetWindowsHookExA(WH_KEYBOARD_LL, &CaptureKeyboardProc, ::GetModuleHandleA(nullptr), 0));
    }
    if (!g_hook) {
        return false;
    }
    g_suspended = false;
    g_control = control;
    return true;
}

void RemoveCaptureHook(HWND control) noexcept {
    HWND expected = control;
    if (control != nullptr && g_control.compare_exchange_strong(expected, nullptr)) {
        g_hook.reset();
        g_suspended = false;
    }
}

void SuspendCaptureHook(bool suspended) noexcept {
    g_suspended = suspended;
}

HWND CaptureHookControl() noexcept {
    return g_control.load();
}

} // namespace kv
