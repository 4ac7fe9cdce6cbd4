#include "editing/hotkey_entry/hotkey_capture.h"

namespace kv {

namespace {

constexpr uint32_t kVkBack = 0x08;
constexpr uint32_t kVkShift = 0x10;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12;
constexpr uint32_t kVkDelete = 0x2E;
constexpr uint32_t kVkLeftShift = 0xA0;
constexpr uint32_t kVkRightMenu = 0xA5;

constexpr bool IsDeleteKey(uint32_t key) noexcept {
    return key == kVkBack || key == kVkDelete;
}

constexpr bool IsWinKey(uint32_t key) noexcept {
    return key == kVkLeftWin || key == kVkRightWin;
}

// Keys that only modify: they never complete a combination.
constexpr bool IsModifierKey(uint32_t key) noexcept {
    return key == kVkShift || key == kVkControl || key == kVkMenu || IsWinKey(key) ||
           (key >= kVkLeftShift && key <= kVkRightMenu);
}

} // namespace

bool HookPassesKey(uint32_t key) noexcept {
    constexpr uint32_t kVkTab = 0x09;
    return IsModifierKey(key) || key == kVkTab;
}

uint32_t HeldAfterEvent(uint32_t held, uint32_t key, bool released) noexcept {
    // The word's bits (see GetHeldModifiers): generic 0x01 Shift, 0x02 Control, 0x04 Alt, 0x10 Windows;
    // sides 0x0100 left Control, 0x0200 left Alt, 0x0400 left Shift, 0x0800 right Control, 0x1000 right
    // Alt, 0x2000 right Shift, 0x4000 left Windows, 0x8000 right Windows.
    struct Side {
        uint32_t key;
        uint32_t bits;
    };
    constexpr Side kSides[] = {
        {kVkShift, 0x0400 | 0x2000}, {kVkControl, 0x0100 | 0x0800}, {kVkMenu, 0x0200 | 0x1000},
        {0xA0, 0x0400},              {0xA1, 0x2000},                {0xA2, 0x0100},
        {0xA3, 0x0800},              {0xA4, 0x0200},                {0xA5, 0x1000},
        {kVkLeftWin, 0x4000},        {kVkRightWin, 0x8000},
    };
    for (const Side& side : kSides) {
        if (side.key != (key & 0xFF)) {
            continue;
        }
        if (released) {
            held &= ~side.bits;
        } else {
            // A generic press stands for the left key.
            held |= side.bits & (side.key < 0x20 ? 0x0700 : side.bits);
        }
        held &= ~(0x01u | 0x02u | 0x04u | 0x10u);
        held |= ((held & 0x2400) != 0 ? 0x01 : 0) | ((held & 0x0900) != 0 ? 0x02 : 0) |
                ((held & 0x1200) != 0 ? 0x04 : 0) | ((held & 0xC000) != 0 ? 0x10 : 0);
        break;
    }
    return held;
}

CaptureResult HotkeyCapture::OnKey(uint32_t key, uint32_t flags, uint32_t heldModifiers) noexcept {
    key &= 0xFF;
    const bool released = (flags & kKeyFlagReleased) != 0;
    if (released && !m_value.IsNone()) {
        return {}; // once a key is caught, releases leave it alone
    }
    m_value.modifiers = static_cast<uint16_t>(heldModifiers & kHotkeyClaimBits);

    if (IsDeleteKey(key)) {
        if (released) {
            return {true, false};
        }
        if (m_value.IsNone()) {
            m_value.key = static_cast<uint16_t>(key);
            return {true, true};
        }
    }

    m_value.key = 0; // every other press starts a new capture (and Delete on a held key clears it)

    if (!IsWinKey(key)) {
        m_winPending = false;
    } else if (!released) {
        m_winPending = true;
        m_pendingWin = static_cast<uint8_t>(key);
    } else if (m_winPending) {
        // The Windows key pressed and released alone is the key of the combination.
        m_winPending = false;
        m_value.key = m_pendingWin;
        m_value.modifiers = static_cast<uint16_t>((m_value.modifiers & ~kHotkeyWin) | kHotkeyExtended);
        return {true, true};
    }

    const uint32_t scan = (flags >> kKeyFlagScanShift) & 0xFF;
    const bool usable = key != 0 && (key != kNoVirtualKey || scan != 0);
    if (!released && usable && !IsModifierKey(key) && (m_value.modifiers != 0 || !IsDeleteKey(key))) {
        m_value.key = key == kNoVirtualKey ? static_cast<uint16_t>(scan << 8 | kNoVirtualKey)
                                           : static_cast<uint16_t>(key);
        if ((flags & kKeyFlagExtended) != 0) {
            m_value.modifiers |= kHotkeyExtended;
        }
    }
    return {true, !m_value.IsNone()};
}

Hotkey HotkeyCapture::FromHotkeyMessage(uint32_t lParam) noexcept {
    Hotkey hotkey = Hotkey::FromHotkeyMessage(lParam);
    hotkey.modifiers &= kHotkeyClaimBits;
    return hotkey;
}

void HotkeyCapture::Take(Hotkey hotkey) noexcept {
    m_value = hotkey;
    m_winPending = false;
}

void HotkeyCapture::OnCaptureEnd() noexcept {
    if (m_value.IsNone()) {
        m_value.modifiers = 0;
    }
    m_winPending = false;
}

} // namespace kv
