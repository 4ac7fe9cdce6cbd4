/*
 * Runs the enlarged macro text editor. The constructor binds one click handler for each of the 14
 * insert buttons. OnInitDialog reads each button's submenu index from its caption, lifts the
 * edit's length limit and only then loads the text. A click opens the picker at the button's
 * corner and replaces the saved selection with the pick; OK writes the text back through
 * DoDataExchange.
 */
#include "editing/small_dialogs/enlarged_edit_dlg_win.h"

#include <cstdlib>
#include <utility>

#include "framework/win/data_exchange_win.h"
#include "resources/editing_controls_ids.h"

namespace kv {

// Ties the class constants to the resource IDs, so the button range cannot drift from the dialog
// template.
static_assert(CEnlargedEditDlg::kFirstButton == IDC_ENLARGED_INSERT_FIRST &&
              CEnlargedEditDlg::kFirstButton + CEnlargedEditDlg::kButtonCount - 1 == IDC_ENLARGED_INSERT_LAST);

namespace {

std::string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    // One extra character for the terminator that GetWindowTextA writes; a negative length is
    // treated as 0.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const int copied = ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    // Trims to what was really copied, dropping the terminator and any unused room.
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

} // namespace

CEnlargedEditDlg::CEnlargedEditDlg(std::string& text, HWND parent, InsertPicker pickInsert)
    : CSpecialDialog(IDD_ENLARGED_EDIT, parent), m_text(text), m_pickInsert(std::move(pickInsert)) {
    // Until OnInitDialog has read the captions, every button opens the whole menu.
    m_submenus.fill(-1);
    for (int i = 0; i < kButtonCount; ++i) {
        const int id = kFirstButton + i;
        // Each lambda captures its own ID, so one handler serves every button.
        OnCommand(static_cast<UINT>(id), BN_CLICKED, [this, id] { OnInsertButton(id); });
    }
}

int CEnlargedEditDlg::SubmenuOf(int id) const noexcept {
    if (id < kFirstButton || id >= kFirstButton + kButtonCount) {
        return -1;
    }
    return m_submenus[static_cast<size_t>(id - kFirstButton)];
}

BOOL CEnlargedEditDlg::OnInitDialog() {
    const BOOL result = CSpecialDialog::OnInitDialog();
    ::SendDlgItemMessageA(Hwnd(), IDC_ENLARGED_TEXT, EM_LIMITTEXT, 0, 0);
    for (int i = 0; i < kButtonCount; ++i) {
        const HWND button = Item(kFirstButton + i);
        if (button == nullptr) {
            continue;
        }
        const std::string caption = WindowText(button);
        const size_t tab = caption.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        // atoi gives 0 for text that is not a number, so "Text\tx" opens submenu 0.
        m_submenus[static_cast<size_t>(i)] = std::atoi(caption.c_str() + tab + 1);
        ::SetWindowTextA(button, caption.substr(0, tab).c_str());
    }
    // The text is loaded after the limit is lifted, so that no length cuts it.
    UpdateData(false);
    return result;
}

void CEnlargedEditDlg::DoDataExchange(CDataExchange& dx) {
    DDX_Text(dx, IDC_ENLARGED_TEXT, m_text);
}

void CEnlargedEditDlg::OnInsertButton(int id) {
    const HWND button = Item(id);
    const HWND edit = Item(IDC_ENLARGED_TEXT);
    // Without a picker the buttons do nothing.
    if (button == nullptr || edit == nullptr || !m_pickInsert) {
        return;
    }
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    RECT area{};
    ::GetWindowRect(button, &area);
    // The picker's point is the button's top right corner in screen coordinates.
    const std::string inserted = m_pickInsert(Hwnd(), POINT{area.right, area.top}, SubmenuOf(id));
    if (inserted.empty()) {
        return;
    }
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, start, end);
    ::SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(inserted.c_str()));
}

} // namespace kv
