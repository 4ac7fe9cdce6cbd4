#pragma once
// The program's side of kvhook21.dll: hook-level hotkey claims for the registration pass, and the
// operations the main window calls around its states.

#include <windows.h>

#include <cstdint>

#include "macros/macro_seams.h"

namespace kv {

class HookLibraryHotkeys final : public IHookHotkeys {
public:
    void HookHotkeyAdd(uint32_t key, uint32_t systemFlags) override;
    void HookHotkeyRemove(uint32_t key, uint32_t systemFlags) override;
};

// The library's operations with window handles and flags in the program's types.
bool StartHook(HWND target) noexcept;
void StopHook() noexcept;
uint32_t ChangeHookFlags(uint32_t value, uint32_t mask) noexcept;
void SetKeyObserver(HWND window) noexcept;
void StopKeyObserver() noexcept;

} // namespace kv
