#pragma once
// What the hotkey entry control does with each key it sees, as a state machine free of the system:
// the key, the key-message flags and the modifiers held go in; the value held, and whether to repaint
// and to notify (conflict check and change notification), come out.

#include "macros/hotkey.h"

#include <cstdint>

namespace kv {

// Key-message flags (WM_KEYDOWN's lParam layout, also the hook library's key word).
inline constexpr uint32_t kKeyFlagScanShift = 16;
inline constexpr uint32_t kKeyFlagExtended = 1u << 24;
inline constexpr uint32_t kKeyFlagPrevious = 1u << 30;
inline constexpr uint32_t kKeyFlagReleased = 1u << 31;

// The key-message flags for a key: scan code in bits 16-23, the extended bit, and for a release bits 30
// and 31.
constexpr uint32_t KeyMessageFlags(uint32_t scan, bool extended, bool released) noexcept {
    return (scan & 0xFF) << kKeyFlagScanShift | (extended ? kKeyFlagExtended : 0) |
           (released ? kKeyFlagPrevious | kKeyFlagReleased : 0);
}

// Keys the low-level hook lets through while a control captures: Shift, Control, Alt (generic, left
// and right), both Windows keys and Tab.
bool HookPassesKey(uint32_t key) noexcept;

// The held-modifier word once the key event a low-level hook is looking at has happened (the system's
// key state does not show it yet): a modifier's press adds its bits, its release takes them away.
uint32_t HeldAfterEvent(uint32_t held, uint32_t key, bool released) noexcept;

struct CaptureResult {
    bool repaint = false;
    bool notify = false;
};

class HotkeyCapture {
public:
    // One key message: `heldModifiers` is the held-modifier word read now (its low five bits are the
    // hotkey modifiers).
    CaptureResult OnKey(uint32_t key, uint32_t flags, uint32_t heldModifiers) noexcept;

    // A combination the hook library delivered whole (WM_HOTKEY's lParam: the system's modifier flags
    // in the low word, the key in the high word). Taken as it is; the caller decides whether to.
    static Hotkey FromHotkeyMessage(uint32_t lParam) noexcept;
    void Take(Hotkey hotkey) noexcept;

    // The focus left: modifiers without a key are not kept.
    void OnCaptureEnd() noexcept;
    void Clear() noexcept { m_value = Hotkey{}; }
    void Set(Hotkey hotkey) noexcept { m_value = hotkey; }

    Hotkey Value() const noexcept { return m_value; }
    bool WinPending() const noexcept { return m_winPending; }

private:
    Hotkey m_value;
    bool m_winPending = false;
    uint8_t m_pendingWin = 0;
};

} // namespace kv
