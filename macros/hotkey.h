#pragma once
// The hotkey value: a key word and a modifiers word, their packing into one number, equality under the
// extended-key rule, and the translation to and from the system's hotkey modifier flags.

#include <cstdint>

namespace kv {

// Bits of the modifiers word (the first four equal the standard hotkey control's HOTKEYF_* values).
inline constexpr uint16_t kHotkeyShift = 0x01;
inline constexpr uint16_t kHotkeyControl = 0x02;
inline constexpr uint16_t kHotkeyAlt = 0x04;
inline constexpr uint16_t kHotkeyExtended = 0x08;
inline constexpr uint16_t kHotkeyWin = 0x10;
// Only these bits take part in claiming a combination; they form the claim-table bit number 0..31.
inline constexpr uint16_t kHotkeyClaimBits = 0x1F;

// The system's modifier flags (RegisterHotKey's MOD_* values and the hook library's extended bit).
inline constexpr uint32_t kSysModAlt = 0x01;
inline constexpr uint32_t kSysModControl = 0x02;
inline constexpr uint32_t kSysModShift = 0x04;
inline constexpr uint32_t kSysModWin = 0x08;
inline constexpr uint32_t kSysModExtended = 0x10;

// Low byte of the key word for keys that have no virtual-key code; the high byte then holds the scan code.
inline constexpr uint8_t kNoVirtualKey = 0xFF;

inline constexpr uint8_t kVkLeftWin = 0x5B;
inline constexpr uint8_t kVkRightWin = 0x5C;

// Translates between the modifiers word and the system's flags, in either direction: swaps bits 0 and 2
// (Shift and Alt) and bits 3 and 4 (extended key and Windows key); the other bits pass unchanged.
constexpr uint32_t TranslateModifierFlags(uint32_t flags) noexcept {
    const uint32_t bit0 = flags & 0x01;
    const uint32_t bit2 = flags & 0x04;
    const uint32_t bit3 = flags & 0x08;
    const uint32_t bit4 = flags & 0x10;
    return (flags & ~0x1Du) | bit0 << 2 | bit2 >> 2 | bit3 << 1 | bit4 >> 1;
}

struct Hotkey {
    uint16_t key = 0; // low byte virtual-key code, or 0xFF with the scan code in the high byte; 0 = none
    uint16_t modifiers = 0; // kHotkey* bits

    constexpr bool IsNone() const noexcept { return key == 0; }
    constexpr uint8_t LowByte() const noexcept { return static_cast<uint8_t>(key & 0xFF); }
    constexpr uint8_t HighByte() const noexcept { return static_cast<uint8_t>(key >> 8); }
    // False for keys that only the hook library can catch.
    constexpr bool HasVirtualKey() const noexcept { return LowByte() != kNoVirtualKey; }
    // The 9-bit key code: the virtual-key code, or 0x100 plus the scan code for a key without one.
    constexpr uint16_t KeyCode() const noexcept {
        return HasVirtualKey() ? LowByte() : static_cast<uint16_t>(0x100 | HighByte());
    }
    // The claim-table bit number of the modifiers (0..31).
    constexpr uint32_t ClaimBits() const noexcept { return modifiers & kHotkeyClaimBits; }
    constexpr uint32_t SystemFlags() const noexcept { return TranslateModifierFlags(modifiers); }

    // One number with the modifiers in the high half.
    constexpr uint32_t Pack() const noexcept { return static_cast<uint32_t>(modifiers) << 16 | key; }
    static constexpr Hotkey Unpack(uint32_t packed) noexcept {
        return Hotkey{static_cast<uint16_t>(packed & 0xFFFF), static_cast<uint16_t>(packed >> 16)};
    }
    // The value a WM_HOTKEY message carries: the key in the high word of lParam, the system flags in its
    // low word.
    static constexpr Hotkey FromHotkeyMessage(uint32_t lParam) noexcept {
        return Hotkey{static_cast<uint16_t>(lParam >> 16),
                      static_cast<uint16_t>(TranslateModifierFlags(lParam & 0xFFFF) & 0xFFFF)};
    }

    // Bitwise identity of both words (not the hotkey equality of the program; see HotkeysEqual).
    friend constexpr bool operator==(const Hotkey&, const Hotkey&) = default;
};

// Hotkey equality: the key words are equal and the modifiers words are equal, with the extended-key bit
// left out unless `compareExtended`.
constexpr bool HotkeysEqual(Hotkey a, Hotkey b, bool compareExtended) noexcept {
    const uint16_t mask = compareExtended ? 0xFFFF : static_cast<uint16_t>(~kHotkeyExtended);
    return a.key == b.key && (a.modifiers & mask) == (b.modifiers & mask);
}

// Hotkey equality under the process-wide rule: the extended-key bit counts only while the setting to tell
// extended keys apart is on and the flag is not being ignored (console foreground). See macro_process.h.
bool HotkeysEqual(Hotkey a, Hotkey b) noexcept;

} // namespace kv
