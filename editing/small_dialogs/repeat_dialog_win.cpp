/*
 * Edits a macro's repeat count through an edit with a spin control. The bound count is clamped
 * into 0 to kMaxRepeatCount both when it is shown and when OK writes it back.
 */
#include "editing/small_dialogs/repeat_dialog_win.h"

#include <commctrl.h>

#include <algorithm>

#include "framework/win/data_exchange_win.h"
#include "resources/editing_controls_ids.h"

namespace kv {

CRepeatDialog::CRepeatDialog(uint32_t& count, HWND parent) : CDialog(IDD_REPEAT, parent), m_count(count) {}

BOOL CRepeatDialog::OnInitDialog() {
    // A larger stored count is shown as the maximum, which the signed control value can hold.
    m_value = static_cast<int32_t>(std::min<uint32_t>(m_count, kMaxRepeatCount));
    ::SendDlgItemMessageA(Hwnd(), IDC_REPEAT_SPIN, UDM_SETRANGE32, 0, static_cast<LPARAM>(kMaxRepeatCount));
    return CDialog::OnInitDialog();
}

void CRepeatDialog::DoDataExchange(CDataExchange& dx) {
    DDX_Text(dx, IDC_REPEAT_COUNT, m_value);
    if (dx.SaveAndValidate()) {
        // The spin's range, whatever was typed.
        m_count = static_cast<uint32_t>(std::clamp<int32_t>(m_value, 0, static_cast<int32_t>(kMaxRepeatCount)));
    }
}

} // namespace kv
