#pragma once
// How a text's line breaks are to be typed: dialog 524 on the dialog base, a group of three radio
// buttons starting at 1096 (the first checked at the start). DoModal gives 3, 4 or 5 (the chosen
// button's index + 3) on OK, IDCANCEL on Cancel.

#include <windows.h>

#include "editing/dialog_base/special_dialog_win.h"

namespace kv {

class CSwitchToPlayKeysDlg final : public CSpecialDialog {
public:
    explicit CSwitchToPlayKeysDlg(HWND parent);

protected:
    void OnOK() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    int m_choice = 0;
};

} // namespace kv
