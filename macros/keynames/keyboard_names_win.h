#pragma once
// The keyboard layout's key names from the system (MapVirtualKey and GetKeyNameText of the active layout).

#include "keyboard_names.h"

namespace kv {

class SystemKeyboardNames final : public IKeyboardNames {
public:
    uint32_t ScanCode(uint32_t virtualKey) const override;
    std::string KeyName(uint32_t scanCode, bool extended) const override;
};

// One instance for the whole program; it holds no state.
const IKeyboardNames& SystemKeyboard() noexcept;

} // namespace kv
