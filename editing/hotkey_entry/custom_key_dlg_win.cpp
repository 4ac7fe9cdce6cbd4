#include "editing/hotkey_entry/custom_key_dlg_win.h"

#include "resources/hotkey_entry_ids.h"

#include <commctrl.h>

namespace kv {

CCustomKeyDlg::CCustomKeyDlg(uint16_t& key, uint16_t& modifiers, HWND parent)
    : CDialog(IDD_CUSTOM_KEY, parent), m_key(key), m_modifiers(modifiers) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_HOTKEY_CLASS};
    ::InitCommonControlsEx(&controls);
}

void CCustomKeyDlg::OnOK() {
    // The standard control's HOTKEYF_* flags in the high byte equal the hotkey value's modifier bits.
    const auto hotkey = static_cast<WORD>(::SendDlgItemMessageA(Hwnd(), IDC_CUSTOM_KEY_HOTKEY, HKM_GETHOTKEY, 0, 0));
    m_key = LOBYTE(hotkey);
    m_modifiers = HIBYTE(hotkey);
    EndDialog(IDOK);
}

} // namespace kv
