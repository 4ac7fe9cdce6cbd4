#pragma once
// What hotkey texts need from the keyboard layout: the scan code of a virtual key and the layout's name
// of a key. The Windows implementation is keyboard_names_win.h.

#include <cstdint>
#include <string>

namespace kv {

class IKeyboardNames {
public:
    virtual ~IKeyboardNames() = default;
    // The scan code of a virtual-key code in the active layout; 0 when it has none.
    virtual uint32_t ScanCode(uint32_t virtualKey) const = 0;
    // The layout's name of the key with this scan code, the numeric keypad's or cursor block's twin when
    // `extended`; empty when the layout has no name for it.
    virtual std::string KeyName(uint32_t scanCode, bool extended) const = 0;
};

} // namespace kv
