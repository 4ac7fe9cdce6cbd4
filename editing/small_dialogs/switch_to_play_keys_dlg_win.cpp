/*
 * Asks how to switch to play keys with a radio group, and ends the dialog with the chosen button's
 * index plus 3.
 */
#include "editing/small_dialogs/switch_to_play_keys_dlg_win.h"

#include "framework/win/data_exchange_win.h"
#include "resources/editing_controls_ids.h"

namespace kv {

CSwitchToPlayKeysDlg::CSwitchToPlayKeysDlg(HWND parent) : CSpecialDialog(IDD_SWITCH_TO_PLAY_KEYS, parent) {}

void CSwitchToPlayKeysDlg::DoDataExchange(CDataExchange& dx) {
    DDX_Radio(dx, IDC_PLAYKEYS_FIRST, m_choice);
}

void CSwitchToPlayKeysDlg::OnOK() {
    if (UpdateData(true)) {
        // No selection (-1) ends with 3, the same code as the first button; the second button
        // gives 4.
        EndDialog(m_choice < 0 ? 3 : m_choice + 3);
    }
}

} // namespace kv
