#pragma once
// The real hotkey-claim seam: RegisterHotKey and UnregisterHotKey on the main window, and the hook
// library's hotkey table for the combinations the system cannot tell apart or refuses.

#include "macro_seams.h"

#include <windows.h>

namespace kv {

class SystemHotkeyClaims final : public IHotkeyClaims {
public:
    // `hook` null: hook-level claims are dropped (no hook library loaded).
    SystemHotkeyClaims(HWND window, IHookHotkeys* hook) noexcept : window_(window), hook_(hook) {}

    bool RegisterSystemHotkey(uint32_t id, uint32_t systemFlags, uint32_t virtualKey) override;
    void UnregisterSystemHotkey(uint32_t id) override;
    void HookHotkeyAdd(uint32_t key, uint32_t systemFlags) override;
    void HookHotkeyRemove(uint32_t key, uint32_t systemFlags) override;

    HWND Window() const noexcept { return window_; }

private:
    HWND window_;
    IHookHotkeys* hook_;
};

} // namespace kv
