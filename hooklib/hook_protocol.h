#pragma once
// What passes between the hook library and the program: the flags word, the messages the library
// posts or sends, and the layout of their parameters. Portable: no Windows headers.
//
// Flags (HookFlagsChange sets flags = (flags AND NOT mask) OR value and returns the old word):
//   0x001 kFlagOwnOutput     the program is sending a macro's keys: injected events, tagged or not, are
//                            the program's own; they neither trigger hotkeys nor are reported.
//   0x002 kFlagExtendedKeys  the extended-key bit (0x10) takes part in matching hook-level hotkeys;
//                            without it the bit is left out on both sides.
//   0x004 kFlagSwallowAll    without 0x020: the hotkey availability test runs; every key and mouse event
//                            is swallowed, nothing is delivered or reported (end tags still signal).
//                            With 0x020 (greedy mode, 0x024) it only marks that combinations are taken
//                            even from other programs, which a low-level hook always does.
//   0x008 kFlagCapture       a hotkey entry control captures (0x028): key presses without a
//                            virtual-key code and presses while a Windows key is held are delivered whole
//                            as WM_HOTKEY with the modifiers held and swallowed; the claimed combinations
//                            are not matched; every key goes to the key observer.
//   0x010 kFlagHookHotkeys   hook-level hotkeys exist (kept for the program; the library matches its
//                            table whenever it has entries).
//   0x020 kFlagGreedy        see 0x004 and 0x008.
//   0x040 kFlagPlayback      playback runs (kept for the program; no effect in the library).
//   0x080 kFlagConfirm       every key event is confirmed to the key observer with 0x806C (sent, with a
//                            bounded wait) instead of being reported with 0x8066.
//   0x100 kFlagConfirmMouse  with 0x080 and a mouse observer, every mouse event is confirmed with 0x806D.
//   0x200 kFlagRecording     mouse events are reported to the mouse observer with 0x806B.
//   0x400 kFlagNoHook        read only: set while the library's hooks are not installed, so that no
//                            confirmation will come; HookFlagsChange never changes it.
//   0x800 kFlagTypedChars    key reports carry the character the key types (abbreviation matching
//                            needs it). Working it out costs a dozen calls into the system for every
//                            key of every program, so without this flag bits 8-15 of a report are 0.
//
// Key observer report, 0x8066 posted (wParam = key word, lParam = event time in ms):
//   bits 0-7 virtual key (3 for Control+Break), 8-15 the character the key types (0 for none, for a
//   key that follows a dead key, and without kFlagTypedChars), 16-23 scan code, 24 extended key, 29 Alt held, 31 released.
// Key confirmation, 0x806C sent to the key observer: wParam virtual key; lParam the key word's flag
//   bits (scan 16-23, extended 24, released 31). The reply is the tracker's business.
// Mouse confirmation, 0x806D sent to the mouse observer: wParam mouse message; lParam y << 16 | x (low
//   16 bits of each screen coordinate).
// Mouse report while recording, 0x806B posted to the mouse observer, per mouse event:
//   for a button press first (1, the top-level window under the pointer), then (0, event time in ms)
//   and (mouse message | high word of the mouse data << 16, y << 16 | x).
// Hotkeys: WM_HOTKEY posted to the HookStart target, wParam kHookHotkeyId, lParam low word MOD_ALT 0x01,
//   MOD_CONTROL 0x02, MOD_SHIFT 0x04, MOD_WIN 0x08, 0x10 extended key; high word the key: a virtual-key
//   code, or 0xFF with the scan code in the high byte for a key without a virtual-key code. A claimed
//   combination's press is swallowed with its release, and the claimed modifiers are delivered. A
//   claimed Windows key alone (VK_LWIN, VK_RWIN) is delivered on its release when no other key was
//   pressed since. The release of Alt or a Windows key that was part of a taken combination (or was
//   taken alone) is swallowed and sent again, as the program's own, behind a neutral key (0xE8), so the
//   system never takes it for the key pressed alone (menu bar, Start menu) nor keeps it down.
// Confirmations are sent with a wait of at most 200 ms, below the system's limit for a low-level hook.

#include <cstdint>

namespace kvhook {

inline constexpr std::uint32_t kFlagOwnOutput = 0x001;
inline constexpr std::uint32_t kFlagExtendedKeys = 0x002;
inline constexpr std::uint32_t kFlagSwallowAll = 0x004;
inline constexpr std::uint32_t kFlagCapture = 0x008;
inline constexpr std::uint32_t kFlagHookHotkeys = 0x010;
inline constexpr std::uint32_t kFlagGreedy = 0x020;
inline constexpr std::uint32_t kFlagPlayback = 0x040;
inline constexpr std::uint32_t kFlagConfirm = 0x080;
inline constexpr std::uint32_t kFlagConfirmMouse = 0x100;
inline constexpr std::uint32_t kFlagRecording = 0x200;
inline constexpr std::uint32_t kFlagNoHook = 0x400;
inline constexpr std::uint32_t kFlagTypedChars = 0x800;

inline constexpr std::uint32_t kMsgKeyReport = 0x8066;    // WM_APP+102
inline constexpr std::uint32_t kMsgMouseReport = 0x806B;  // WM_APP+107
inline constexpr std::uint32_t kMsgKeyConfirm = 0x806C;   // WM_APP+108
inline constexpr std::uint32_t kMsgMouseConfirm = 0x806D; // WM_APP+109
inline constexpr std::uint32_t kMsgHotkey = 0x0312;       // WM_HOTKEY
inline constexpr std::uint32_t kHookHotkeyId = 0xC0FF;    // outside the range of RegisterHotKey ids

// The mouse report codes that are not mouse messages.
inline constexpr std::uint32_t kMouseReportTime = 0;
inline constexpr std::uint32_t kMouseReportActivation = 1;

// Hotkey modifier bits (the system's MOD_* values and the library's extended-key bit).
inline constexpr std::uint32_t kModAlt = 0x01;
inline constexpr std::uint32_t kModControl = 0x02;
inline constexpr std::uint32_t kModShift = 0x04;
inline constexpr std::uint32_t kModWin = 0x08;
inline constexpr std::uint32_t kModExtended = 0x10;
inline constexpr std::uint32_t kModAll = 0x1F;

// Key word bits.
inline constexpr std::uint32_t kKeyWordExtended = 1u << 24;
inline constexpr std::uint32_t kKeyWordAlt = 1u << 29;
inline constexpr std::uint32_t kKeyWordReleased = 1u << 31;

// The flag bits that HookFlagsChange may change.
inline constexpr std::uint32_t kWritableFlags = ~kFlagNoHook;

constexpr std::uint32_t ChangeFlags(std::uint32_t flags, std::uint32_t value, std::uint32_t mask) noexcept {
    return (((flags & ~mask) | value) & kWritableFlags) | (flags & kFlagNoHook);
}

constexpr bool SwallowsEverything(std::uint32_t flags) noexcept {
    return (flags & (kFlagSwallowAll | kFlagGreedy)) == kFlagSwallowAll;
}

// The key word of a hotkey for a key without a virtual-key code.
constexpr std::uint32_t NoVirtualKeyWord(std::uint32_t scan) noexcept {
    return (scan & 0xFF) << 8 | 0xFF;
}

// The hotkey key as the library keeps it: a virtual-key code 0x01-0xFE, or 0xFF with the scan code in
// the high byte. The 9-bit key code form (0x100 plus the scan code) is accepted too. 0 when invalid.
constexpr std::uint32_t NormaliseHotkeyKey(std::uint32_t key) noexcept {
    key &= 0xFFFF;
    if ((key & 0xFF) == 0xFF) {
        return key > 0xFF ? key : 0; // no scan code: nothing to match
    }
    if (key >= 0x100 && key <= 0x1FF) {
        return (key & 0xFF) != 0 ? NoVirtualKeyWord(key & 0xFF) : 0;
    }
    return key <= 0xFF ? key : 0;
}

} // namespace kvhook
