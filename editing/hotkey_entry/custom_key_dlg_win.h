#pragma once
// The custom key dialog: asks for a key combination with the system's standard hotkey control (the
// macro editor's insert menu uses it). OK stores the combination; Cancel leaves the pair as it was.

#include "framework/win/dialog_win.h"

#include <cstdint>

namespace kv {

class CCustomKeyDlg : public CDialog {
public:
    // `key` gets the virtual-key code, `modifiers` the HOTKEYF_* flags (the hotkey value's bits).
    CCustomKeyDlg(uint16_t& key, uint16_t& modifiers, HWND parent);

protected:
    void OnOK() override;

private:
    uint16_t& m_key;
    uint16_t& m_modifiers;
};

} // namespace kv
