#pragma once
// A large edit box for a macro text: dialog 525 on the dialog base. Edit 1100 holds the text (no
// length limit); buttons 1108-1121 open parts of the insert menu at their top right corner. A
// button's caption "Text\tN" shows "Text" and opens the insert menu's submenu N; a caption without
// a tab opens the whole menu (index -1). What is picked replaces the edit's selection (with undo).

#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include "editing/dialog_base/special_dialog_win.h"

namespace kv {

// The insert menu: shown for `owner` at `screenPoint` with the submenu index; the text to insert,
// or empty when nothing was chosen.
using InsertPicker = std::function<std::string(HWND owner, POINT screenPoint, int submenu)>;

class CEnlargedEditDlg final : public CSpecialDialog {
public:
    static constexpr int kFirstButton = 1108;
    static constexpr int kButtonCount = 14;

    CEnlargedEditDlg(std::string& text, HWND parent, InsertPicker pickInsert);

    // The submenu index of button `id` after initialisation (-1 without a tab, or no such button).
    int SubmenuOf(int id) const noexcept;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void OnInsertButton(int id);

    std::string& m_text;
    InsertPicker m_pickInsert;
    std::array<int, kButtonCount> m_submenus{};
};

} // namespace kv
