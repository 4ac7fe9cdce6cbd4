#include "keyboard_names_win.h"

#include <windows.h>

namespace kv {

uint32_t SystemKeyboardNames::ScanCode(uint32_t virtualKey) const {
    return MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
}

std::string SystemKeyboardNames::KeyName(uint32_t scanCode, bool extended) const {
    // The scan code goes to bits 16-23 of the key message parameter, the extended flag to bit 24.
    const LONG param = static_cast<LONG>((scanCode & 0xFF) << 16 | (extended ? 1u << 24 : 0u));
    char buffer[128];
    const int length = GetKeyNameTextA(param, buffer, static_cast<int>(sizeof buffer));
    if (length <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(length) < sizeof buffer ? static_cast<size_t>(length)
                                                                           : sizeof buffer - 1);
}

const IKeyboardNames& SystemKeyboard() noexcept {
    static const SystemKeyboardNames keyboard;
    return keyboard;
}

} // namespace kv
