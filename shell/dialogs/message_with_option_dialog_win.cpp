/*
 * Shows a note, brought to the foreground, whose title and text come from string resources, with a
 * check box bound by reference to the caller's show-again flag. The flag is read to set the box
 * and written only when the exchange saves.
 */
#include "shell/dialogs/message_with_option_dialog_win.h"

#include "actions/output/foreground_win.h"
#include "framework/win/data_exchange_win.h"
#include "framework/win/resource_module_win.h"
#include "resources/dialog_ids.h"

namespace kv {

CMessageWithOptionDlg::CMessageWithOptionDlg(HWND owner, uint32_t messageId, uint32_t titleId,
                                             int32_t& showAgain)
    : CDialog(IDD_MESSAGE_WITH_OPTION, owner), m_message(LoadResString(messageId)),
      m_title(LoadResString(titleId)), m_showAgain(showAgain) {}

BOOL CMessageWithOptionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // An empty title keeps the template's caption.
    if (!m_title.empty()) {
        ::SetWindowTextA(Hwnd(), m_title.c_str());
    }
    ::SetDlgItemTextA(Hwnd(), IDC_NOTE_TEXT, m_message.c_str());
    BringToForeground(Hwnd());
    return TRUE;
}

void CMessageWithOptionDlg::DoDataExchange(CDataExchange& dx) {
    // Any non-zero flag shows the box checked; saving stores exactly 1 or 0.
    int state = m_showAgain != 0 ? BST_CHECKED : BST_UNCHECKED;
    DDX_Check(dx, IDC_NOTE_SHOW_AGAIN, state);
    if (dx.SaveAndValidate()) {
        m_showAgain = state == BST_CHECKED ? 1 : 0;
    }
}

} // namespace kv
