/*
 * Thin wrappers that pass the program's hotkey claims and hook calls to the hook library's
 * exported functions, converting window handles with KvHookWindowArg.
 */
#include "shell/main_window/hook_library_win.h"

#include "hooklib/kvhook.h"

namespace kv {

void HookLibraryHotkeys::HookHotkeyAdd(uint32_t key, uint32_t systemFlags) {
    ::HookHotkeyAdd(key, systemFlags);
}

void HookLibraryHotkeys::HookHotkeyRemove(uint32_t key, uint32_t systemFlags) {
    ::HookHotkeyRemove(key, systemFlags);
}

bool StartHook(HWND target) noexcept {
    // The library reports success as a nonzero value; anything else becomes false.
    return ::HookStart(KvHookWindowArg(target)) != 0;
}

void StopHook() noexcept {
    ::HookStop();
}

// Returns the library's result as it is, with no interpretation here.
uint32_t ChangeHookFlags(uint32_t value, uint32_t mask) noexcept {
    return ::HookFlagsChange(value, mask);
}

void SetKeyObserver(HWND window) noexcept {
    ::KeyObserverSet(KvHookWindowArg(window));
}

void StopKeyObserver() noexcept {
    ::KeyObserverStop();
}

} // namespace kv
