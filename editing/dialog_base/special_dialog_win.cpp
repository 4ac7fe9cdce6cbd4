/*
 * Carries out the header's in-place help. OnInitDialog creates the pane below the client area, and
 * ShowPane resizes the dialog and places the pane whenever the setting changes.
 * PreTranslateMessage takes a help id from the mouse position or from the keyboard focus and
 * passes it to ShowHelpFor. ShowHelpFor keeps m_currentHelpId so that the same control's text is
 * not loaded again. While a menu is open, WM_MENUSELECT writes the pane instead. m_resizing keeps
 * ShowPane's own resize away from the WM_SIZE handler, which would otherwise lay out the pane
 * again and blank it.
 */
#include "editing/dialog_base/special_dialog_win.h"

#include <optional>
#include <string>

#include "editing/dialog_base/dialog_help.h"
#include "framework/win/resource_module_win.h"

namespace kv {

namespace {

bool IsClass(HWND window, const char* name) {
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof className);
    return ::lstrcmpiA(className, name) == 0;
}

// Ids that name no control: 0, -1 and its 16-bit form 0xFFFF.
bool IsNoId(int id) {
    return id == 0 || id == -1 || id == 0xFFFF;
}

bool InPlaceHelpOn() {
    const IDialogHelp* help = InstalledDialogHelp();
    return help != nullptr && help->InPlaceHelpOn();
}

void ShowHelpTopic(const std::string& topic) {
    if (IDialogHelp* help = InstalledDialogHelp()) {
        help->ShowTopic(topic);
    }
}

} // namespace

CSpecialDialog::CSpecialDialog(uint32_t templateId, HWND parent) : CDialog(templateId, parent) {
    // A resize by the user moves the pane to the new bottom and blanks it; resetting
    // m_currentHelpId lets the next control under the mouse load its text again.
    OnMessage(WM_SIZE, [this](WPARAM wParam, LPARAM) {
        if (wParam != SIZE_MINIMIZED && !m_resizing && m_pane.Hwnd() != nullptr) {
            LayoutPane();
            m_currentHelpId = 0;
            m_pane.SetText(std::string());
        }
        return LRESULT{0};
    });
    // While a menu is open, mouse and keyboard tracking stops and only WM_MENUSELECT changes the
    // pane.
    OnMessage(WM_ENTERMENULOOP, [this](WPARAM, LPARAM) {
        m_helpSuppressed = true;
        m_pane.SetText(std::string());
        return LRESULT{0};
    });
    OnMessage(WM_EXITMENULOOP, [this](WPARAM, LPARAM) {
        m_helpSuppressed = false;
        return LRESULT{0};
    });
    OnMessage(WM_MENUSELECT, [this](WPARAM wParam, LPARAM) {
        OnMenuSelect(wParam);
        return LRESULT{0};
    });
    OnMessage(WM_HELP, [this](WPARAM, LPARAM) {
        ShowHelpTopic(m_helpTopic);
        return LRESULT{TRUE};
    });
    OnCommand(IDHELP, [this] { ShowHelpTopic(m_helpTopic); });
}

bool CSpecialDialog::GetHelpText(std::string& text, uint32_t id) {
    std::optional<std::string> found = LoadModuleString(ResourceModule(), id);
    if (!found) {
        return false;
    }
    text = std::move(*found);
    return true;
}

BOOL CSpecialDialog::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    if (!m_noHelp) {
        // MapDialogRect turns 4×4 dialog units into pixels. The pane is 9 such vertical units high
        // and the dialog grows by 10, leaving one unit below the pane.
        RECT units{0, 0, 4, 4};
        ::MapDialogRect(Hwnd(), &units);
        m_inset = units.right;
        m_unit = units.bottom;
        m_paneHeight = 10 * m_unit;
        RECT client{};
        ::GetClientRect(Hwnd(), &client);
        // Below the client area until the dialog grows for it.
        const RECT pane{m_inset, client.bottom, client.right - m_inset, client.bottom + 9 * m_unit};
        if (m_pane.Create(Hwnd(), pane)) {
            ::ShowWindow(m_pane.Hwnd(), SW_HIDE);
            ShowPane(InPlaceHelpOn());
        }
    }
    // Centring comes after any growth, so the final size is what gets centred.
    CenterOnOwner();
    return result;
}

void CSpecialDialog::OnModalLoopPass() {
    if (Hwnd() != nullptr && m_pane.Hwnd() != nullptr) {
        ShowPane(InPlaceHelpOn());
    }
}

void CSpecialDialog::ShowPane(bool show) {
    show = show && !m_noHelp && m_pane.Hwnd() != nullptr;
    if (show == m_paneShown) {
        return;
    }
    RECT window{};
    ::GetWindowRect(Hwnd(), &window);
    // The top moves by half the change so the dialog's centre stays put; a 60-pixel pane moves the
    // top up 30, and hiding it moves the top down 30.
    const int delta = show ? m_paneHeight : -m_paneHeight;
    m_resizing = true;
    ::SetWindowPos(Hwnd(), nullptr, window.left, window.top - delta / 2, window.right - window.left,
                   window.bottom - window.top + delta, SWP_NOZORDER | SWP_NOACTIVATE);
    m_resizing = false;
    m_paneShown = show;
    LayoutPane();
    ::ShowWindow(m_pane.Hwnd(), show ? SW_SHOWNA : SW_HIDE);
    m_currentHelpId = 0;
    // Showing the pane starts with the dialog's own text, the string numbered like its template.
    if (show) {
        ShowOwnText();
    } else {
        m_pane.SetText(std::string());
    }
}

void CSpecialDialog::LayoutPane() {
    RECT client{};
    ::GetClientRect(Hwnd(), &client);
    // A hidden pane sits just below the client area, out of view.
    const int top = m_paneShown ? client.bottom - m_paneHeight : client.bottom;
    ::SetWindowPos(m_pane.Hwnd(), nullptr, m_inset, top, client.right - 2 * m_inset, 9 * m_unit,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSpecialDialog::ShowOwnText() {
    m_currentHelpId = 0;
    m_pane.SetText(LoadResString(TemplateId()));
}

void CSpecialDialog::ShowHelpFor(int id) {
    if (!m_paneShown) {
        return;
    }
    // Over a window without an id, the dialog's own text returns only if a control's help was
    // showing; otherwise the pane keeps what it has.
    if (IsNoId(id)) {
        if (m_currentHelpId != 0) {
            ShowOwnText();
        }
        return;
    }
    if (id == m_currentHelpId) {
        return;
    }
    std::string text;
    if (GetHelpText(text, static_cast<uint32_t>(id))) {
        m_pane.SetText(std::move(text));
        m_currentHelpId = id;
    } else if (m_currentHelpId != 0) {
        ShowOwnText();
    }
}

int CSpecialDialog::HelpIdOf(HWND window) const {
    const HWND dialog = Hwnd();
    if (window == nullptr || dialog == nullptr || window == dialog) {
        return 0;
    }
    HWND ancestor = window;
    // Walks up the parent chain; a window whose chain never reaches the dialog lies outside it and
    // gets 0.
    while (ancestor != nullptr && ancestor != dialog) {
        ancestor = ::GetParent(ancestor);
    }
    if (ancestor == nullptr) {
        return 0;
    }
    const HWND parent = ::GetParent(window);
    if (parent != dialog && ::GetParent(parent) == dialog && IsClass(window, "edit") &&
        IsClass(parent, "combobox")) {
        const int comboId = ::GetDlgCtrlID(parent);
        if (comboId != 0) {
            return comboId;
        }
    }
    return ::GetDlgCtrlID(window);
}

bool CSpecialDialog::PreTranslateMessage(MSG& message) {
    const HWND dialog = Hwnd();
    const bool tracking = m_paneShown && !m_helpSuppressed && dialog != nullptr && ::IsWindowEnabled(dialog);
    if (tracking && message.message == WM_MOUSEMOVE &&
        (message.hwnd == dialog || ::IsChild(dialog, message.hwnd))) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        // Only real cursor movement counts; a WM_MOUSEMOVE at the same point does not look the
        // help up again.
        if (cursor.x != m_lastMouse.x || cursor.y != m_lastMouse.y) {
            m_lastMouse = cursor;
            ShowHelpFor(HelpIdOf(::WindowFromPoint(cursor)));
        }
    }
    const bool handled = CDialog::PreTranslateMessage(message);
    // 0x0100 to 0x0108 are the keyboard messages from WM_KEYDOWN on; after one the dialog handled,
    // the help follows the focus.
    if (tracking && handled && message.message >= 0x0100 && message.message <= 0x0108) {
        // The control the keyboard is in now (after Tab, an arrow or a mnemonic moved it).
        const HWND focus = ::GetFocus();
        ShowHelpFor(focus != nullptr && focus != dialog ? HelpIdOf(focus) : 0);
    }
    return handled;
}

void CSpecialDialog::OnMenuSelect(WPARAM wParam) {
    if (!m_paneShown) {
        return;
    }
    const UINT flags = HIWORD(wParam);
    std::string text;
    // Flags of 0xFFFF mean the menu closed. Popups, separators and the system menu load no text,
    // so the pane is blanked, and so is it for a command without a string.
    if (flags != 0xFFFF && (flags & (MF_POPUP | MF_SEPARATOR | MF_SYSMENU)) == 0) {
        GetHelpText(text, LOWORD(wParam));
    }
    m_pane.SetText(std::move(text));
}

void CSpecialDialog::CenterOnOwner() {
    RECT window{};
    ::GetWindowRect(Hwnd(), &window);
    RECT area{};
    const HWND owner = ::GetWindow(Hwnd(), GW_OWNER);
    // A hidden or minimised owner is not used; the work area of the dialog's monitor, or of the
    // primary monitor, is used instead.
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoA(::MonitorFromWindow(Hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // An area 1000 wide starting at 0 and a 400-wide dialog give x = 300.
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(Hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace kv
