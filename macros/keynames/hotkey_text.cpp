/*
 * Builds the text a user sees for a hotkey. HotkeyText adds a name for each modifier bit: the
 * layout's names for Control, Shift and Alt, and a resource string for Windows. It then appends
 * KeyName. KeyName tries the custom table first, names keys with no virtual-key code by scan code
 * and names the two Windows keys by resource string. All other keys go through the layout, with a
 * hex-code text when the layout has no name.
 */
#include "hotkey_text.h"

namespace kv {

namespace {

constexpr uint32_t kVkShift = 0x10;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12;

// Yields uppercase hex, high nibble first: 0x5B gives "5B".
std::string TwoHexDigits(uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0xF]};
}

} // namespace

// Goes from virtual key to scan code in the active layout, then asks the layout to name that scan
// code; empty when the layout has no name.
std::string HotkeyNamer::SystemName(uint32_t virtualKey, bool extended) const {
    return keyboard_.KeyName(keyboard_.ScanCode(virtualKey), extended);
}

std::string HotkeyNamer::KeyName(Hotkey hotkey) const {
    if (hotkey.IsNone()) {
        return {};
    }
    // The lookup uses the full key code, so a custom name wins over both the layout and the
    // resource strings.
    const std::string& custom = customNames_.Name(hotkey.KeyCode());
    if (!custom.empty()) {
        return custom;
    }
    // Such a key is known only by the scan code in its high byte; a high byte of 0x2E gives the
    // scan-code format with %1 = "2E".
    if (!hotkey.HasVirtualKey()) {
        const std::string code = TwoHexDigits(hotkey.HighByte());
        return FormatInserts(strings_.Load(kStrScanCodeKey), &code, 1);
    }
    const uint8_t vk = hotkey.LowByte();
    if (vk == kVkLeftWin) {
        return strings_.Load(kStrLeftWindowsKey);
    }
    if (vk == kVkRightWin) {
        return strings_.Load(kStrRightWindowsKey);
    }
    // The extended bit selects the twin key's name, such as the keypad's rather than the main
    // block's.
    std::string name = SystemName(vk, (hotkey.modifiers & kHotkeyExtended) != 0);
    if (name.empty()) {
        const std::string code = TwoHexDigits(vk);
        name = FormatInserts(strings_.Load(kStrKeyWithoutName), &code, 1);
    }
    return name;
}

std::string HotkeyNamer::HotkeyText(Hotkey hotkey, bool spaced) const {
    const char* separator = spaced ? " + " : "+";
    std::string text;
    if (hotkey.modifiers & kHotkeyControl) {
        text += SystemName(kVkControl, false);
        text += separator;
    }
    if (hotkey.modifiers & kHotkeyShift) {
        text += SystemName(kVkShift, false);
        text += separator;
    }
    if (hotkey.modifiers & kHotkeyAlt) {
        text += SystemName(kVkMenu, false);
        text += separator;
    }
    if (hotkey.modifiers & kHotkeyWin) {
        text += strings_.Load(kStrWindowsModifier);
        text += separator;
    }
    text += KeyName(hotkey);
    return text;
}

} // namespace kv
