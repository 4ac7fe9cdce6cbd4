/*
 * Subclasses a static control so that a click opens its window text through the shell and the hand
 * cursor shows over it. The object's address is the subclass data, so SubclassProc routes each
 * message to Handle of the object that attached it. The object must therefore outlive the
 * subclass, and the destructor removes the subclass if the window still exists. WM_NCDESTROY
 * removes the subclass itself and clears the handle.
 */
#include "shell/dialogs/hyperlink_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "framework/win/procedure_guard_win.h"
#include "framework/win/resource_module_win.h"
#include "resources/resource_ids.h"

namespace kv {

namespace {
constexpr UINT_PTR kSubclassId = 0x4C494E4B; // "LINK"
constexpr COLORREF kLinkColor = RGB(0, 0, 255);
} // namespace

CHyperLink::CHyperLink() {
    // Not shared: the control owns it and destroys it with its window.
    const HINSTANCE module = ResourceModule();
    if (module != nullptr) {
        m_cursor.reset(static_cast<HCURSOR>(
            ::LoadImageA(module, MAKEINTRESOURCEA(IDCUR_LINK_HAND), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE)));
    }
}

CHyperLink::~CHyperLink() {
    if (m_hwnd != nullptr) {
        ::RemoveWindowSubclass(m_hwnd, &CHyperLink::SubclassProc, kSubclassId);
    }
}

// Fails while attached. Once the control's window is destroyed the handle is null again, and
// another control may be attached.
bool CHyperLink::Attach(HWND control) {
    if (control == nullptr || m_hwnd != nullptr ||
        !::SetWindowSubclass(control, &CHyperLink::SubclassProc, kSubclassId,
                             reinterpret_cast<DWORD_PTR>(this))) {
        return false;
    }
    m_hwnd = control;
    return true;
}

HBRUSH CHyperLink::CtlColor(HDC dc) noexcept {
    ::SetTextColor(dc, kLinkColor);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    return ::GetSysColorBrush(COLOR_BTNFACE);
}

void CHyperLink::Open() const {
    const int length = ::GetWindowTextLengthA(m_hwnd);
    std::string target(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    target.resize(static_cast<size_t>(::GetWindowTextA(m_hwnd, target.data(), length + 1)));
    if (!target.empty()) {
        ::ShellExecuteA(m_hwnd, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

LRESULT CHyperLink::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETCURSOR:
        // Only over the client area and only when the cursor was loaded; otherwise the default
        // handling picks the cursor.
        if (LOWORD(lParam) == HTCLIENT && m_cursor) {
            ::SetCursor(m_cursor.get());
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        Open();
        return 0;
    case WM_NCDESTROY: {
        // Kept in a local because m_hwnd is cleared before the default procedure is called with
        // the handle.
        const HWND hwnd = m_hwnd;
        ::RemoveWindowSubclass(hwnd, &CHyperLink::SubclassProc, kSubclassId);
        m_hwnd = nullptr;
        // Once the window is gone Cursor() returns null.
        m_cursor.reset();
        return ::DefSubclassProc(hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    return ::DefSubclassProc(m_hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CHyperLink::SubclassProc(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR data) {
    auto* self = reinterpret_cast<CHyperLink*>(data);
    // Handle runs inside GuardedCall, with 0 given as the fallback result.
    return GuardedCall([&] { return self->Handle(message, wParam, lParam); }, LRESULT{0});
}

} // namespace kv
