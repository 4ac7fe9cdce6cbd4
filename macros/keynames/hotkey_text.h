#pragma once
// The text of a hotkey as the user sees it, e.g. "Ctrl+Alt+F5": modifier names in the order Control,
// Shift, Alt, Windows, then the key's name. Custom names from key lists come first; otherwise the
// keyboard layout's names, and resource strings for what the layout cannot name.

#include "key_name_table.h"
#include "keyboard_names.h"

#include "framework/resource_strings.h"
#include "macros/hotkey.h"

#include <cstdint>
#include <string>

namespace kv {

// Resource strings of key names.
inline constexpr uint32_t kStrKeyWithoutName = 10140;  // format, %1 = virtual-key code (two hex digits)
inline constexpr uint32_t kStrWindowsModifier = 10141; // the Windows key as a modifier
inline constexpr uint32_t kStrScanCodeKey = 10143;     // format, %1 = scan code (two hex digits)
inline constexpr uint32_t kStrLeftWindowsKey = 10144;  // the left Windows key as the key of a hotkey
inline constexpr uint32_t kStrRightWindowsKey = 10145; // the right Windows key as the key of a hotkey

// Names hotkeys from the custom names, the keyboard layout and the resource strings it is given; all
// three must outlive it. The program's own: CustomKeyNames(), SystemKeyboard() and the language library.
class HotkeyNamer {
public:
    HotkeyNamer(const KeyNameTable& customNames, const IKeyboardNames& keyboard,
                const IResourceStrings& strings) noexcept
        : customNames_(customNames), keyboard_(keyboard), strings_(strings) {}

    // The hotkey's text. `spaced` separates the parts with " + ", else with "+". The extended-key bit
    // adds no text of its own (it chooses the key's name); modifiers with no key end with the separator.
    std::string HotkeyText(Hotkey hotkey, bool spaced) const;

    // The name of the hotkey's key alone (empty for key 0).
    std::string KeyName(Hotkey hotkey) const;

private:
    std::string SystemName(uint32_t virtualKey, bool extended) const;

    const KeyNameTable& customNames_;
    const IKeyboardNames& keyboard_;
    const IResourceStrings& strings_;
};

} // namespace kv
