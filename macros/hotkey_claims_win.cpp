/*
 * Forwards hotkey claims either to the system's hotkey registration on one window or to the hook
 * library's table, when one is loaded.
 */
#include "hotkey_claims_win.h"

namespace kv {

bool SystemHotkeyClaims::RegisterSystemHotkey(uint32_t id, uint32_t systemFlags, uint32_t virtualKey) {
    // The mask keeps Alt, Control, Shift and Win and drops the extended-key flag 0x10, which only
    // the hook table uses.
    return ::RegisterHotKey(window_, static_cast<int>(id), systemFlags & 0x0F, virtualKey) != FALSE;
}

void SystemHotkeyClaims::UnregisterSystemHotkey(uint32_t id) {
    ::UnregisterHotKey(window_, static_cast<int>(id));
}

void SystemHotkeyClaims::HookHotkeyAdd(uint32_t key, uint32_t systemFlags) {
    // With no hook library loaded, the claim is dropped silently.
    if (hook_ != nullptr) {
        hook_->HookHotkeyAdd(key, systemFlags);
    }
}

void SystemHotkeyClaims::HookHotkeyRemove(uint32_t key, uint32_t systemFlags) {
    if (hook_ != nullptr) {
        hook_->HookHotkeyRemove(key, systemFlags);
    }
}

} // namespace kv
